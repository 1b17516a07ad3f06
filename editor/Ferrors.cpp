#include "editor/Ferrors.h"

#include "platform/Cp1250Literal.h"

TFErrors* FErrors = nullptr;

TFErrors::TFErrors(QWidget* parent)
    : StandInWindow("FErrors", "Wyszukiwarka błędów"_cp.data(), nullptr, parent) {}

TFErrors* ErrorsWindow() { return FErrors ? FErrors : (FErrors = new TFErrors()); }
