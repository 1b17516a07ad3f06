/*
 * Fills a pane with names either as lines of one text or as rows of a list view, as FitText
 * decides, and leaves the other widget empty and hidden.
 */
#include "launcher/Namepane.h"

#include <QLabel>
#include <QListWidget>
#include <QStringList>
#include <QTextEdit>

#include "platform/QtText.h"
#include "scenery/Structuretree.h"

void NamePane::Show(const launcher::ShownNames& shown, const std::string& empty) const {
  const bool asText = shown.FitText();
  // addItems appends, so the rows of the previous call must go first, also when the text takes
  // over.
  list->clear();
  if (asText) {
    std::string joined;
    for (const std::string& name : shown.names) {
      if (!joined.empty()) joined += '\n';
      joined += name;
    }
    text->setPlainText(plat::QStringFromCp1250(shown.names.empty() ? empty : joined));
  } else {
    text->clear();
    QStringList rows;
    rows.reserve(static_cast<qsizetype>(shown.names.size()));
    for (const std::string& name : shown.names) rows.push_back(plat::QStringFromCp1250(name));
    list->addItems(rows);
  }
  text->setVisible(asText);
  list->setVisible(!asText);
  // No names leave the label blank rather than "(0)"; three names give "(3)".
  count->setText(shown.names.empty() ? QString() : QString("(%1)").arg(shown.names.size()));
}

QListWidget* NamePane::MakeList(QWidget* parent) {
  auto* list = new QListWidget(parent);
  // One height for every row: the view measures none of them, however many there are.
  list->setUniformItemSizes(true);
  list->setWordWrap(false);
  list->setTextElideMode(Qt::ElideRight);
  list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  list->hide();
  return list;
}
