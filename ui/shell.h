// The sheet: a dialog captioned "Lumora" holding the five pages as tabs
// (Device, Network, Security, Advanced, About) with OK and Cancel. The
// Device page is created when the sheet starts; every other page the first
// time its tab is shown. Cancel, Escape or closing the window tells every
// created page that the sheet was cancelled; OK just ends the sheet.
#pragma once

#include <QDialog>
#include <array>
#include <functional>

#include "ui/window.h"

class QTabWidget;
class QDialogButtonBox;

namespace lc {

inline constexpr int kPageCount = 5;

// The About page (template 110): static.
class AboutPage final : public Page {
 public:
  explicit AboutPage(QWidget* parent);
};

// A new page `index` (0-4) of the program, not yet initialised.
Page* newProgramPage(int index, QWidget* parent);

class PropertySheet final : public QDialog {
 public:
  // Makes page `index` (0-4) on `parent` and initialises it; the default
  // makes the program's pages and runs their initDialog.
  using PageFactory = std::function<Page*(int index, QWidget* parent)>;

  explicit PropertySheet(PageFactory factory = {});
  // Creates the start page (Device), which runs the program's start-up.
  void createStartPage();
  Page* page(int index) const { return pages_[index]; }
  QTabWidget* tabs() const { return tabs_; }
  QDialogButtonBox* buttons() const { return buttons_; }

  void reject() override;

 private:
  void showPage(int index);

  PageFactory factory_;
  QTabWidget* tabs_;
  QDialogButtonBox* buttons_;
  std::array<QWidget*, kPageCount> hosts_{};
  std::array<Page*, kPageCount> pages_{};
};

}  // namespace lc
