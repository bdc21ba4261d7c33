// The controls of the dialog templates and the widgets that stand in for
// them: a template is a table of controls (kind, id, text, rectangle in
// dialog units); buildTemplate() creates them on a page in table order, so
// that the keyboard focus moves through them in that order. A control's id
// becomes its object name ("1018"), which is how the pages and the tests
// find it.
#pragma once

#include <QProgressBar>
#include <QTreeWidget>
#include <span>

#include "platform/window_hooks.h"
#include "ui/dialog_units.h"

class QWidget;

namespace lc {

enum class ControlKind { PushButton, StaticText, EditBox, GroupBox, ListView, ProgressBar };

// Style bits a template gives a control beyond its kind.
enum ControlStyle : unsigned {
  kStyleNone = 0,
  kReadOnly = 1u << 0,         // edit box the user cannot change
  kSingleSelection = 1u << 1,  // list view: one row at a time
  kSortDescending = 1u << 2,   // list view: rows kept in descending order of their text
};

struct ControlTemplate {
  ControlKind kind;
  const char* id;  // object name; nullptr for controls without an id
  const char* text;
  int x, y, w, h;  // dialog units
  unsigned style;
};

struct DialogTemplate {
  int number;           // the template's number, e.g. 115
  const char* caption;  // tab caption or window title
  int width, height;    // dialog units
  std::span<const ControlTemplate> controls;
};

// A progress bar with the window system's step semantics: a step that passes
// the end starts again from the beginning, positions outside the range are
// pinned to it, and the bar colour can be replaced and restored.
class ProgressBar : public QProgressBar {
 public:
  explicit ProgressBar(QWidget* parent);
  void setStep(int step) { step_ = step; }
  int step() const { return step_; }
  void stepIt();
  void setPosition(int position);
  // kClrDefault gives the bar back the style's own colour.
  void setBarColour(Colour colour);
  Colour barColour() const { return colour_; }

 private:
  int step_ = 10;
  Colour colour_ = kClrDefault;
};

// A report-mode list: rows of texts in columns of fixed pixel widths.
class ListView : public QTreeWidget {
 public:
  ListView(QWidget* parent, unsigned style);
  void addColumn(const char* header, int widthPixels);
  // Inserts a row with `text` in column 0, asking for position `row`; a
  // sorted list puts it where its text belongs instead. Returns the row's
  // real position.
  int insertRow(int row, const QString& text);
  void setCell(int row, int column, const QString& text);
  QString cell(int row, int column) const;
  int rowCount() const { return topLevelItemCount(); }
  void deleteRow(int row);
  void deleteAllRows() { clear(); }
  bool isRowSelected(int row) const;
  void selectAndFocusRow(int row);

 private:
  bool sortDescending_;
};

// Creates the template's controls on `page` (in table order, group boxes
// kept below the controls they frame) and sizes the page.
void buildTemplate(QWidget* page, const DialogTemplate& dialog);

template <typename T>
T* control(const QWidget* page, const char* id) {
  return page->findChild<T*>(QString::fromLatin1(id), Qt::FindDirectChildrenOnly);
}

}  // namespace lc
