/*
 * Builds the property sheet, with one tab host per page template sized from dialog units. Each
 * page is created through the factory the first time its tab is shown, and setActive runs on every
 * showing. Cancel resets every created page before closing. The file also holds the global page
 * pointers, the program's end and the conversions between edit fields and stored passwords.
 */
#include "ui/shell.h"

#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "link/adapters.h"
#include "store/config.h"
#include "store/startup.h"
#include "ui/advanced_page.h"
#include "ui/device_page.h"
#include "ui/network_page.h"
#include "ui/security_page.h"
#include "ui/templates.h"

namespace lc {

DevicePage* devicePage = nullptr;
NetworkPage* networkPage = nullptr;
AdvancedPage* advancedPage = nullptr;
ScanDialog* scanDialog = nullptr;

namespace {

ProgramEnd programEnd = nullptr;

// Index i here is the page that newProgramPage(i) creates.
const DialogTemplate* const kPageTemplates[kPageCount] = {
    &kDevicePageTemplate, &kNetworkPageTemplate, &kSecurityPageTemplate, &kAdvancedPageTemplate,
    &kAboutPageTemplate};

Page* makeProgramPage(int index, QWidget* parent) {
  Page* page = newProgramPage(index, parent);
  page->show();
  // Unlike bare newProgramPage, the program's factory also runs initDialog, where the pages fill
  // themselves.
  page->initDialog();
  return page;
}

}  // namespace

Page* newProgramPage(int index, QWidget* parent) {
  switch (index) {
    case 0:
      return new DevicePage(parent);
    case 1:
      return new NetworkPage(parent);
    case 2:
      return new SecurityPage(parent);
    case 3:
      return new AdvancedPage(parent);
    default:
      // Any index other than 0 to 3 gives the About page.
      return new AboutPage(parent);
  }
}

void handleSheetReset() {
  // Closes only what startUp left open; clearing adaptersOpen makes a second call do nothing.
  if (!adaptersOpen) return;
  closeAdapters();
  adaptersOpen = 0;
}

void endProgram(int code) {
  // A test that replaced the end watches it instead of ending.
  if (programEnd) {
    programEnd(code);
    return;
  }
  // The files are closed after every load, save and log write, so nothing
  // is left to flush but standard output.
  std::fflush(nullptr);
  std::_Exit(code);
}

void setProgramEnd(ProgramEnd end) {
  programEnd = end;
}

Page::Page(const DialogTemplate& dialog, QWidget* parent) : QWidget(parent) {
  buildTemplate(this, dialog);
}

std::string typedText(const QLineEdit* edit, int maxChars) {
  // The text is first cut to maxChars UTF-16 units. A zero unit then ends it, and each unit from
  // 0x80 up becomes the byte 0x80, so "café" gives four bytes with 0x80 last.
  const QString text = edit->text().left(maxChars);
  std::string bytes;
  bytes.reserve(static_cast<size_t>(text.size()));
  for (const QChar c : text) {
    const char16_t unit = c.unicode();
    if (unit == 0) break;
    bytes.push_back(unit < 0x80 ? static_cast<char>(unit) : static_cast<char>(0x80));
  }
  return bytes;
}

QString storedText(const char* field) {
  return QString::fromStdString(storedPassword(field));
}

AboutPage::AboutPage(QWidget* parent) : Page(kAboutPageTemplate, parent) {}

PropertySheet::PropertySheet(PageFactory factory)
    : QDialog(nullptr, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                           Qt::WindowCloseButtonHint),
      factory_(factory ? std::move(factory) : PageFactory(makeProgramPage)) {
  setWindowTitle(QStringLiteral("Lumora"));
  setFont(dialogFont(screenDpi()));
  tabs_ = new QTabWidget(this);
  tabs_->setObjectName(QStringLiteral("pages"));
  const DialogBaseUnits base = dialogBaseUnits(font());
  for (int i = 0; i < kPageCount; ++i) {
    const DialogTemplate& dialog = *kPageTemplates[i];
    hosts_[i] = new QWidget;
    // SetFixedSize below keeps the sheet at the size these minimums ask for.
    hosts_[i]->setMinimumSize(dialogSize(base, dialog.width, dialog.height));
    tabs_->addTab(hosts_[i], QString::fromLatin1(dialog.caption));
  }
  buttons_ = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons_, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons_, &QDialogButtonBox::rejected, this, &PropertySheet::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(tabs_);
  layout->addWidget(buttons_);
  layout->setSizeConstraint(QLayout::SetFixedSize);
  connect(tabs_, &QTabWidget::currentChanged, this, &PropertySheet::showPage);
}

void PropertySheet::createStartPage() {
  showPage(0);
}

void PropertySheet::showPage(int index) {
  if (index < 0 || index >= kPageCount) return;
  // Pages are created once per tab; later visits reuse the existing page.
  if (!pages_[index]) {
    pages_[index] = factory_(index, hosts_[index]);
    pages_[index]->show();
  }
  pages_[index]->setActive();
}

void PropertySheet::reject() {
  for (Page* page : pages_)
    if (page) page->reset();
  QDialog::reject();
}

}  // namespace lc
