#include "ui/controls.h"

#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>
#include <vector>

namespace lc {

ProgressBar::ProgressBar(QWidget* parent) : QProgressBar(parent) {
  setRange(0, 100);
  setValue(0);
  setTextVisible(false);
}

void ProgressBar::stepIt() {
  int next = value() + step_;
  if (next > maximum()) next = minimum();
  setValue(next);
}

void ProgressBar::setPosition(int position) {
  setValue(std::clamp(position, minimum(), maximum()));
}

void ProgressBar::setBarColour(Colour colour) {
  colour_ = colour;
  QPalette palette = this->palette();
  if (colour == kClrDefault) {
    palette.setBrush(QPalette::Highlight, style()->standardPalette().brush(QPalette::Highlight));
  } else {
    palette.setColor(QPalette::Highlight,
                     QColor(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF));
  }
  setPalette(palette);
}

ListView::ListView(QWidget* parent, unsigned style)
    : QTreeWidget(parent), sortDescending_((style & kSortDescending) != 0) {
  setColumnCount(0);
  setRootIsDecorated(false);
  setItemsExpandable(false);
  setUniformRowHeights(true);
  setAllColumnsShowFocus(true);
  setSortingEnabled(false);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode((style & kSingleSelection) ? QAbstractItemView::SingleSelection
                                              : QAbstractItemView::ExtendedSelection);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  header()->setStretchLastSection(false);
  header()->setSectionsMovable(false);
  header()->setSectionsClickable(false);
}

void ListView::addColumn(const char* header, int widthPixels) {
  const int column = columnCount();
  setColumnCount(column + 1);
  headerItem()->setText(column, QString::fromLatin1(header));
  setColumnWidth(column, widthPixels);
}

int ListView::insertRow(int row, const QString& text) {
  if (sortDescending_) {
    // Descending order of the row text, as the list's own sort keeps it:
    // the new row goes in front of the first row whose text sorts below it.
    row = 0;
    while (row < rowCount() && QString::compare(cell(row, 0), text, Qt::CaseInsensitive) >= 0)
      ++row;
  }
  row = std::clamp(row, 0, rowCount());
  auto* item = new QTreeWidgetItem;
  item->setText(0, text);
  insertTopLevelItem(row, item);
  return row;
}

void ListView::setCell(int row, int column, const QString& text) {
  if (QTreeWidgetItem* item = topLevelItem(row)) item->setText(column, text);
}

QString ListView::cell(int row, int column) const {
  const QTreeWidgetItem* item = topLevelItem(row);
  return item ? item->text(column) : QString();
}

void ListView::deleteRow(int row) {
  delete takeTopLevelItem(row);
}

bool ListView::isRowSelected(int row) const {
  const QTreeWidgetItem* item = topLevelItem(row);
  return item && item->isSelected();
}

void ListView::selectAndFocusRow(int row) {
  QTreeWidgetItem* item = topLevelItem(row);
  if (!item) return;
  setCurrentItem(item, 0, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

namespace {

QWidget* makeControl(QWidget* page, const ControlTemplate& control) {
  const QString text = QString::fromLatin1(control.text ? control.text : "");
  switch (control.kind) {
    case ControlKind::PushButton:
      return new QPushButton(text, page);
    case ControlKind::StaticText: {
      auto* label = new QLabel(text, page);
      label->setTextFormat(Qt::PlainText);
      label->setWordWrap(true);
      label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
      return label;
    }
    case ControlKind::EditBox: {
      auto* edit = new QLineEdit(text, page);
      edit->setReadOnly((control.style & kReadOnly) != 0);
      return edit;
    }
    case ControlKind::GroupBox:
      return new QGroupBox(text, page);
    case ControlKind::ListView:
      return new ListView(page, control.style);
    case ControlKind::ProgressBar:
      return new ProgressBar(page);
  }
  return nullptr;
}

// The templates were laid out for a face a little narrower than the ones a
// Linux desktop offers, so a text may need more room than its rectangle.
// It gets it, never less than the template's: a one-line text grows to the
// right (up to the page's edge), a wrapped text grows downwards.
QRect fitText(QLabel* label, QRect rect, const QWidget* page) {
  const QFontMetrics metrics(label->font());
  if (rect.height() < 2 * metrics.height()) {
    label->setWordWrap(false);
    const int needed = metrics.horizontalAdvance(label->text());
    const int room = page->width() - rect.x();
    rect.setWidth(std::max(rect.width(), std::min(needed, room)));
    if (needed > rect.width()) label->setWordWrap(true);
  }
  if (label->wordWrap())
    rect.setHeight(std::max(rect.height(), label->heightForWidth(rect.width())));
  return rect;
}

}  // namespace

void buildTemplate(QWidget* page, const DialogTemplate& dialog) {
  const QFont font = dialogFont(screenDpi());
  page->setFont(font);
  const DialogBaseUnits base = dialogBaseUnits(font);
  page->setFixedSize(dialogSize(base, dialog.width, dialog.height));
  page->setWindowTitle(QString::fromLatin1(dialog.caption));
  std::vector<QWidget*> frames;
  for (const ControlTemplate& control : dialog.controls) {
    QWidget* widget = makeControl(page, control);
    if (control.id) widget->setObjectName(QString::fromLatin1(control.id));
    QRect rect = dialogRect(base, control.x, control.y, control.w, control.h);
    if (control.kind == ControlKind::StaticText)
      rect = fitText(static_cast<QLabel*>(widget), rect, page);
    widget->setGeometry(rect);
    if (control.kind == ControlKind::GroupBox) frames.push_back(widget);
  }
  // A group box only draws a frame; kept at the bottom it never takes the
  // clicks meant for the controls inside it.
  for (QWidget* frame : frames) frame->lower();
}

}  // namespace lc
