// The sheet and the pages as the templates describe them: captions, tab
// order, buttons, every control's kind, id, text and rectangle, the list
// columns, and the conversion from dialog units to pixels.
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <memory>

#include "ui/advanced_page.h"
#include "ui/device_page.h"
#include "ui/dialog_units.h"
#include "ui/network_page.h"
#include "ui/shell.h"
#include "ui/templates.h"
#include "window_fixture.h"

namespace lc::test {
namespace {

// Each case lands on or near a half, so rounding shows: 59 * 6 = 354, and 354 / 4 = 88.5 gives 89,
// while -88.5 gives -89. A negative numerator rounds the same way as a negative number. 8 * 96 /
// 72 = 10.67 becomes 11, and fractions below a half, such as 8.125, go down.
TEST(DialogUnits, MulDivRoundsHalvesAwayFromZero) {
  struct Case {
    int number, numerator, denominator, expected;
  } const cases[] = {
      {59, 6, 4, 89},    // 88.5
      {-59, 6, 4, -89},  // -88.5
      {5, 13, 8, 8},     // 8.125
      {3, 13, 8, 5},     // 4.875
      {4, 13, 8, 7},     // 6.5
      {8, 96, 72, 11},   // the dialog font's pixel size at 96 dpi
      {59, -6, 4, -89},
  };
  // On a failure the message prints the three operands, so the failing case is plain.
  for (const Case& c : cases)
    EXPECT_EQ(mulDiv(c.number, c.numerator, c.denominator), c.expected)
        << c.number << " * " << c.numerator << " / " << c.denominator;
}

// With 6 as the horizontal and 13 as the vertical base unit: x = 59 * 6 / 4 = 88.5, giving 89; y =
// 87 * 13 / 8 = 141.375, giving 141; w = 169 * 6 / 4 = 253.5, giving 254; h = 58 * 13 / 8 = 94.25,
// giving 94. The font sizes follow the same rounding as the mulDiv case 8 * 96 / 72: at 120 dpi, 8
// * 120 / 72 = 13.33 gives 13.
TEST(DialogUnits, RectanglesScaleByQuarterWidthAndEighthHeight) {
  const DialogBaseUnits base{6, 13};
  EXPECT_EQ(dialogRect(base, 59, 87, 169, 58), QRect(89, 141, 254, 94));
  EXPECT_EQ(dialogFont(96).pixelSize(), 11);
  EXPECT_EQ(dialogFont(120).pixelSize(), 13);
}

// One control of a template as the page must show it.
struct Expected {
  // These strings are kindOf's results. A widget of any other class gets "other", which no entry
  // uses, so it fails the kind check.
  const char* kind;  // "button", "static", "edit", "group", "list", "bar"
  // With no id, find matches by text, and only among widgets that have no object name.
  const char* id;    // nullptr: found by its text
  const char* text;
  // These are dialog units, turned into pixels by dialogRect with the page's own base units.
  int x, y, w, h;
};

// The checks run in order and the first match wins.
const char* kindOf(const QWidget* widget) {
  if (qobject_cast<const QPushButton*>(widget)) return "button";
  if (qobject_cast<const QLabel*>(widget)) return "static";
  if (qobject_cast<const QLineEdit*>(widget)) return "edit";
  if (qobject_cast<const QGroupBox*>(widget)) return "group";
  if (dynamic_cast<const ListView*>(widget)) return "list";
  if (dynamic_cast<const ProgressBar*>(widget)) return "bar";
  return "other";
}

// Lists, bars and other widgets give an empty string.
QString textOf(const QWidget* widget) {
  if (auto* b = qobject_cast<const QPushButton*>(widget)) return b->text();
  if (auto* l = qobject_cast<const QLabel*>(widget)) return l->text();
  if (auto* e = qobject_cast<const QLineEdit*>(widget)) return e->text();
  if (auto* g = qobject_cast<const QGroupBox*>(widget)) return g->title();
  return {};
}

// Only direct children of the page are searched, and the first match is returned. Text matching
// skips named widgets, so a control with an id is never taken for an unnamed one that has the same
// text.
const QWidget* find(const QWidget* page, const Expected& e) {
  for (const QObject* child : page->children()) {
    auto* widget = qobject_cast<const QWidget*>(child);
    if (!widget) continue;
    if (e.id ? widget->objectName() == e.id
             : widget->objectName().isEmpty() && textOf(widget) == QString::fromLatin1(e.text))
      return widget;
  }
  // The caller's ASSERT_NE fails on this and leaves expectControls, so the later entries go
  // unchecked.
  return nullptr;
}

// Every control of `expected` is on the page with its kind, text and
// rectangle, and the page has no other control. A static text may be
// wider (one line) or taller (wrapped) than its rectangle when the face
// needs it, never smaller.
void expectControls(const QWidget* page, const std::vector<Expected>& expected) {
  // The base units come from the page's font, so the expected rectangles scale with whatever font
  // the page lays itself out in.
  const DialogBaseUnits base = dialogBaseUnits(page->font());
  // Only direct QWidget children are counted. Comparing the count with the table catches extra
  // controls that the per-entry search would never look at.
  int controls = 0;
  for (const QObject* child : page->children())
    if (qobject_cast<const QWidget*>(child)) ++controls;
  EXPECT_EQ(controls, static_cast<int>(expected.size()));
  for (const Expected& e : expected) {
    // Failures are labelled with the id, or with the text when there is no id.
    SCOPED_TRACE(e.id ? e.id : e.text);
    const QWidget* widget = find(page, e);
    ASSERT_NE(widget, nullptr);
    EXPECT_STREQ(kindOf(widget), e.kind);
    // A null text skips the text check. An empty string demands an empty control.
    if (e.text) {
      EXPECT_EQ(textOf(widget).toStdString(), std::string(e.text));
    }
    const QRect want = dialogRect(base, e.x, e.y, e.w, e.h);
    const QRect got = widget->geometry();
    // The top-left corner must always match exactly, whatever the kind.
    EXPECT_EQ(got.topLeft(), want.topLeft());
    // Static texts may grow, but their right edge must stay inside the page.
    if (std::string(e.kind) == "static") {
      EXPECT_GE(got.width(), want.width());
      EXPECT_GE(got.height(), want.height());
      EXPECT_LE(got.right(), page->width());
    } else {
      EXPECT_EQ(got.size(), want.size());
    }
  }
}

// The count is asserted first so that columns[i] stays in range in the loop.
void expectColumns(const ListView* list, const std::vector<std::pair<const char*, int>>& columns) {
  ASSERT_EQ(list->columnCount(), static_cast<int>(columns.size()));
  for (int i = 0; i < list->columnCount(); ++i) {
    // Column widths are compared in pixels, as QTreeView reports them, not in dialog units.
    EXPECT_EQ(list->headerItem()->text(i).toStdString(), columns[i].first);
    EXPECT_EQ(list->columnWidth(i), columns[i].second);
  }
}

// The fixture derives from WindowTest, so pages are built with the program's tables reset and the
// test hooks installed.
class PageLayout : public WindowTest {
 protected:
  // A page of the program, built from its template but not initialised.
  std::unique_ptr<Page> page(int index) {
    // The returned page is owned by the test. Index 0 to 4 follows the sheet's tab order checked
    // at the end of the file.
    return std::unique_ptr<Page>(newProgramPage(index, nullptr));
  }
  void expectSize(const QWidget* page, int w, int h) {
    // The page's size must equal the template's width and height converted with the base units of
    // the page's font.
    EXPECT_EQ(page->size(), dialogSize(dialogBaseUnits(page->font()), w, h));
  }
};

// The entries need not be in the order of the page's children, because find searches the whole
// page for each one.
TEST_F(PageLayout, DevicePage) {
  auto device = page(0);
  EXPECT_EQ(device->windowTitle(), "Device");
  expectSize(device.get(), 295, 220);
  expectControls(device.get(),
                 {
                     {"list", "1061", nullptr, 59, 87, 169, 58},
                     {"button", "1067", "Connect", 181, 157, 50, 14},
                     {"static", nullptr,
                      "The powerline devices connected to your PC are shown below.  You can "
                      "select a desired local device from the list when your PC connected more "
                      "than two devices, and click the 'Connect' button to access your network.",
                      27, 51, 241, 28},
                     {"bar", "1018", nullptr, 40, 188, 215, 6},
                     {"static", "1083", "", 40, 177, 182, 8},
                     {"edit", "1012", "", 45, 20, 228, 14},
                     {"static", nullptr, "State:", 22, 22, 20, 8},
                     {"button", "1068", "Refresh", 125, 157, 50, 14},
                 });
  const auto* list = control<ListView>(device.get(), "1061");
  expectColumns(list, {{"Device", 148}, {"MAC address", 100}});
  // Only one local device can be selected at a time.
  EXPECT_EQ(list->selectionMode(), QAbstractItemView::SingleSelection);
  EXPECT_TRUE(control<QLineEdit>(device.get(), "1012")->isReadOnly());
  // The progress bar runs from 0 to 100.
  const auto* bar = control<ProgressBar>(device.get(), "1018");
  EXPECT_EQ(bar->minimum(), 0);
  EXPECT_EQ(bar->maximum(), 100);
}

TEST_F(PageLayout, NetworkPage) {
  auto network = page(1);
  EXPECT_EQ(network->windowTitle(), "Network");
  expectSize(network.get(), 295, 220);
  expectControls(network.get(), {
                                    {"static", nullptr,
                                     "The following devices are located on your powerline network.",
                                     80, 10, 134, 20},
                                    {"list", "1061", nullptr, 80, 37, 135, 144},
                                    {"button", "1062", "Scan Powerline Network", 99, 186, 97, 14},
                                });
  expectColumns(control<ListView>(network.get(), "1061"),
                {{"MAC Address", 100}, {"Data Rate (Mbps)", 100}});
}

// The edit's text is null here, so its contents are not checked, only its place and size.
TEST_F(PageLayout, SecurityPage) {
  auto security = page(2);
  EXPECT_EQ(security->windowTitle(), "Security");
  expectSize(security.get(), 295, 220);
  expectControls(security.get(),
                 {
                     {"static", nullptr,
                      "Note that you will need to setup each device on your powerline network "
                      "with the same Network Password. ",
                      63, 47, 169, 18},
                     {"edit", "1028", nullptr, 95, 111, 106, 14},
                     {"group", nullptr, "Network Password", 77, 90, 140, 82},
                     {"static", nullptr,
                      "Enter your own private password in the Network Password box below. Press "
                      "the Set Local button to set the local device password.",
                      63, 17, 169, 27},
                     {"button", "1062", "Restore Default", 145, 145, 55, 14},
                     {"button", "1080", "Set Local", 95, 145, 39, 14},
                 });
  // Normal echo shows the typed password in clear text.
  EXPECT_EQ(control<QLineEdit>(security.get(), "1028")->echoMode(), QLineEdit::Normal);
}

// This page's size, 290 by 226, differs from the other pages' 295 by 220.
TEST_F(PageLayout, AdvancedPage) {
  auto advanced = page(3);
  EXPECT_EQ(advanced->windowTitle(), "Advanced");
  expectSize(advanced.get(), 290, 226);
  expectControls(advanced.get(), {
                                     {"button", "1082", "Add", 200, 124, 40, 14},
                                     {"edit", "1030", nullptr, 170, 51, 102, 14},
                                     {"edit", "1013", nullptr, 170, 103, 102, 14},
                                     {"list", "1019", nullptr, 15, 43, 126, 139},
                                     {"group", nullptr, "Remote Passwords", 7, 27, 143, 164},
                                     {"button", "1080", "Set All", 19, 198, 50, 14},
                                     {"button", "1081", "Remove", 85, 198, 50, 14},
                                     {"group", nullptr, "Device Password", 161, 88, 126, 58},
                                     {"group", nullptr, "Network Password", 161, 38, 126, 42},
                                 });
  const auto* list = control<ListView>(advanced.get(), "1019");
  expectColumns(list, {{"Password", 139}, {"Status", 45}});
  // Extended selection lets several password rows be selected at once.
  EXPECT_EQ(list->selectionMode(), QAbstractItemView::ExtendedSelection);
}

TEST_F(PageLayout, AboutPage) {
  auto about = page(4);
  EXPECT_EQ(about->windowTitle(), "About");
  expectSize(about.get(), 295, 220);
  expectControls(about.get(), {
                                  {"group", nullptr, "Version", 49, 82, 192, 40},
                                  {"static", nullptr, "Version:", 58, 101, 33, 11},
                                  {"static", nullptr, "v.3.0.9.3", 94, 101, 33, 8},
                                  {"static", nullptr, kRightsNotice, 49, 53, 231, 8},
                                  {"static", nullptr, "Lumora", 49, 66, 165, 8},
                              });
}

// Building the scan dialog alone must set progressAnimating and point scanDialog at the dialog.
TEST_F(PageLayout, ScanDialog) {
  auto network = page(1);
  ScanDialog dialog(network.get());
  EXPECT_EQ(dialog.windowTitle(), "Powerline Network Scan");
  expectSize(&dialog, 186, 95);
  expectControls(&dialog, {
                              {"bar", "1018", nullptr, 16, 47, 157, 11},
                              {"static", nullptr, "Scanning your powerline network, please wait...",
                               16, 37, 154, 8},
                          });
  // The dialog offers no close button or system menu, stays on top, and blocks every other window
  // of the program.
  const Qt::WindowFlags flags = dialog.windowFlags();
  EXPECT_FALSE(flags & Qt::WindowCloseButtonHint);
  EXPECT_FALSE(flags & Qt::WindowSystemMenuHint);
  EXPECT_TRUE(flags & Qt::WindowStaysOnTopHint);
  EXPECT_EQ(dialog.windowModality(), Qt::ApplicationModal);
  // The bar starts empty and moves one step at a time.
  EXPECT_EQ(dialog.bar()->value(), 0);
  EXPECT_EQ(dialog.bar()->step(), 1);
  EXPECT_EQ(progressAnimating, 1);
  EXPECT_EQ(scanDialog, &dialog);
}

// Buttons and edit boxes take the focus in template order; labels and
// group boxes never do.
TEST_F(PageLayout, FocusFollowsTemplateOrder) {
  auto advanced = page(3);
  std::vector<std::string> order;
  QWidget* widget = advanced.get();
  // The walk is capped at 40 steps, so a focus chain that never leads back to the page still ends.
  for (int i = 0; i < 40; ++i) {
    widget = widget->nextInFocusChain();
    // Reaching the page again means the chain has gone all the way round.
    if (widget == advanced.get()) break;
    // Only the page's own children that accept tab focus count. Labels and group boxes drop out
    // here.
    if (widget->parent() == advanced.get() && widget->focusPolicy() & Qt::TabFocus)
      order.push_back(widget->objectName().toStdString());
  }
  // This is the template order of the Advanced page's entries, leaving out its three group boxes.
  EXPECT_EQ(order, (std::vector<std::string>{"1082", "1030", "1013", "1019", "1080", "1081"}));
}

// The sheet itself: five tabs in page order, OK and Cancel buttons, no context-help button, and
// the Device tab shown first.
TEST_F(WindowTest, SheetShowsFivePagesWithOkAndCancel) {
  PropertySheet sheet;
  EXPECT_EQ(sheet.windowTitle(), "Lumora");
  // The count is asserted so that the caption loop never reads past the tabs that exist.
  ASSERT_EQ(sheet.tabs()->count(), kPageCount);
  const char* const captions[] = {"Device", "Network", "Security", "Advanced", "About"};
  for (int i = 0; i < kPageCount; ++i) EXPECT_EQ(sheet.tabs()->tabText(i), captions[i]);
  EXPECT_EQ(sheet.buttons()->standardButtons(), QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  EXPECT_FALSE(sheet.windowFlags() & Qt::WindowContextHelpButtonHint);
  EXPECT_EQ(sheet.tabs()->currentIndex(), 0);
}

}  // namespace
}  // namespace lc::test
