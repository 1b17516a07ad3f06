#pragma once
// The asker of a program with windows: questions and messages as modal message boxes.
#include "platform/Asker.h"

class WidgetAsker : public plat::Asker {
 public:
  plat::AskAnswer Ask(std::string_view text, std::string_view caption, plat::AskButtons buttons,
                      plat::AskIcon icon) override;
};
