// The installation prompts: each form's texts, fonts and geometry, OK's
// focus, and the ways the program ends (OK by keyboard, closing the window).
// The forms are built in process on the offscreen platform; the real
// programs run as processes on a private X server that the test starts.
#include <QApplication>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QSet>
#include <QTest>

#include <memory>
#include <optional>

#ifdef XVFB_PATH
#include <xcb/xcb.h>
#endif

#include "prompts/prompt_form.h"

using lc::prompts::Prompt;

// Lets the data-driven tests carry Prompt values: QTest::addColumn<Prompt> and QFETCH(Prompt, ...)
// both need the type registered with Qt's meta-type system.
Q_DECLARE_METATYPE(Prompt)

namespace {

// Expected geometry is written in twips, as the forms are laid out, and
// converted here: 15 twips a pixel, rounded to the nearest.
int px(int twips) {
  // Twips are divided by 15 and rounded to the nearest pixel. For example, 7545 becomes 503, 1300
  // (86.67) becomes 87 and 320 (21.33) becomes 21.
  return qRound(twips / 15.0);
}

// Captions are compared character for character, both against the form's title and against the X
// window's _NET_WM_NAME in programs(). The Ethernet caption has no space before its hyphen.
const QString kUsbCaption = QStringLiteral("Powerline USB Adaptor utilities - Connect Hardware");
const QString kEthCaption = QStringLiteral("Powerline Ethernet Bridge utilities- Connect Hardware");

// "Form1" stands for the form itself, whose object name form() checks. Any other name is looked up
// among the form's descendants, and null comes back when no descendant has it; controls() reports
// that case with the name.
QWidget* control(QWidget* form, const QString& name) {
  return name == QLatin1String("Form1") ? form : form->findChild<QWidget*>(name);
}

// A label's or button's text, or the window title for a top-level widget. Anything else yields an
// empty string, which is what the QFrame divider rows expect.
QString textOf(QWidget* w) {
  if (auto* label = qobject_cast<QLabel*>(w)) return label->text();
  if (auto* button = qobject_cast<QPushButton*>(w)) return button->text();
  return w->isWindow() ? w->windowTitle() : QString();
}

#ifdef XVFB_PATH
// A private X server on a display number of its own choosing, reachable
// through its local socket only.
class XServer {
 public:
  // With -displayfd 1, Xvfb picks a free display number and writes it as a line on stdout. The
  // loop waits, at most 10 s per read, until that whole line has arrived. A false return makes
  // initTestCase drop the server.
  bool start() {
    process_.setProgram(QStringLiteral(XVFB_PATH));
    process_.setArguments({QStringLiteral("-displayfd"), QStringLiteral("1"),
                           QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                           QStringLiteral("-screen"), QStringLiteral("0"),
                           QStringLiteral("1024x768x24")});
    process_.setProcessChannelMode(QProcess::SeparateChannels);
    process_.start();
    if (!process_.waitForStarted(10000)) return false;
    while (!process_.canReadLine()) {
      if (!process_.waitForReadyRead(10000)) return false;
    }
    // The number becomes a display name: "5\n" becomes ":5".
    display_ = QStringLiteral(":") + QString::fromLatin1(process_.readLine()).trimmed();
    // This one connection serves findWindow, pressKey and requestClose. If it reports an error,
    // start() fails and programs() is skipped.
    connection_ = xcb_connect(display_.toLatin1().constData(), nullptr);
    return xcb_connection_has_error(connection_) == 0;
  }
  // The connection is closed before the server gets SIGTERM; the destructor then waits up to 10 s
  // for the server to exit.
  ~XServer() {
    if (connection_) xcb_disconnect(connection_);
    process_.terminate();
    process_.waitForFinished(10000);
  }

  const QString& display() const { return display_; }

  // The mapped top-level window whose title is `title`, or 0.
  xcb_window_t findWindow(const QString& title) {
    // Only the root's direct children are searched. A child is skipped unless it is viewable, and
    // its _NET_WM_NAME (up to 256 32-bit units) must equal the title exactly as UTF-8. The first
    // match ends the loop, and every reply is freed, including null ones.
    const xcb_atom_t netWmName = atom("_NET_WM_NAME");
    xcb_query_tree_reply_t* tree =
        xcb_query_tree_reply(connection_, xcb_query_tree(connection_, root()), nullptr);
    if (!tree) return 0;
    xcb_window_t found = 0;
    const xcb_window_t* children = xcb_query_tree_children(tree);
    for (int i = 0; i < xcb_query_tree_children_length(tree) && !found; ++i) {
      xcb_get_window_attributes_reply_t* attrs = xcb_get_window_attributes_reply(
          connection_, xcb_get_window_attributes(connection_, children[i]), nullptr);
      const bool viewable = attrs && attrs->map_state == XCB_MAP_STATE_VIEWABLE;
      free(attrs);
      if (!viewable) continue;
      xcb_get_property_reply_t* name =
          xcb_get_property_reply(connection_,
                                 xcb_get_property(connection_, 0, children[i], netWmName,
                                                  XCB_GET_PROPERTY_TYPE_ANY, 0, 256),
                                 nullptr);
      if (name) {
        const QByteArray bytes(static_cast<const char*>(xcb_get_property_value(name)),
                               xcb_get_property_value_length(name));
        if (QString::fromUtf8(bytes) == title) found = children[i];
      }
      free(name);
    }
    free(tree);
    return found;
  }

  // A key press and release as the keyboard would send them to `window`.
  void pressKey(xcb_window_t window, uint32_t keysym) {
    // A keysym with no key in the server's map fails the test. QVERIFY2 then returns from this
    // helper only, so programs() still goes on to wait for the exit.
    const xcb_keycode_t code = keycodeOf(keysym);
    QVERIFY2(code != 0, "no key for the keysym in the server's keymap");
    // A press and then a release with identical fields are sent straight to `window`. With
    // propagate 0 and an empty event mask, the event goes only to the client that created that
    // window.
    for (uint8_t type : {uint8_t{XCB_KEY_PRESS}, uint8_t{XCB_KEY_RELEASE}}) {
      xcb_key_press_event_t event{};
      event.response_type = type;
      event.detail = code;
      event.time = XCB_CURRENT_TIME;
      event.root = root();
      event.event = window;
      event.child = XCB_NONE;
      event.same_screen = 1;
      xcb_send_event(connection_, 0, window, XCB_EVENT_MASK_NO_EVENT,
                     reinterpret_cast<const char*>(&event));
    }
    xcb_flush(connection_);
  }

  // What the title bar's close button asks of the window.
  void requestClose(xcb_window_t window) {
    // WM_PROTOCOLS with WM_DELETE_WINDOW in the first data word is the ICCCM close request. Format
    // 32 makes the data be read as 32-bit words.
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = atom("WM_PROTOCOLS");
    event.data.data32[0] = atom("WM_DELETE_WINDOW");
    event.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(connection_, 0, window, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char*>(&event));
    xcb_flush(connection_);
  }

 private:
  // The root of the first screen, the only one Xvfb was given (-screen 0).
  xcb_window_t root() const {
    return xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
  }

  // only_if_exists is 0, so a missing atom is created. A failed reply yields XCB_ATOM_NONE.
  xcb_atom_t atom(const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection_, xcb_intern_atom(connection_, 0, static_cast<uint16_t>(qstrlen(name)), name),
        nullptr);
    const xcb_atom_t result = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    free(reply);
    return result;
  }

  // The map holds keysyms_per_keycode entries per keycode, and only each key's first, unshifted
  // column is compared. The lowest matching keycode wins. The count fits in uint8_t because X
  // keycodes run from 8 to 255 at most.
  xcb_keycode_t keycodeOf(uint32_t keysym) {
    const xcb_setup_t* setup = xcb_get_setup(connection_);
    const auto count = static_cast<uint8_t>(setup->max_keycode - setup->min_keycode + 1);
    xcb_get_keyboard_mapping_reply_t* map = xcb_get_keyboard_mapping_reply(
        connection_, xcb_get_keyboard_mapping(connection_, setup->min_keycode, count), nullptr);
    if (!map) return 0;
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map);
    xcb_keycode_t code = 0;
    for (int i = 0; i < count && !code; ++i) {
      if (syms[i * map->keysyms_per_keycode] == keysym) {
        code = static_cast<xcb_keycode_t>(setup->min_keycode + i);
      }
    }
    free(map);
    return code;
  }

  QProcess process_;
  QString display_;
  xcb_connection_t* connection_ = nullptr;
};
#endif

}  // namespace

class PromptsTest : public QObject {
  Q_OBJECT

 private slots:
  // One server serves the whole run. If it fails to start, the optional is emptied, and programs()
  // checks that and skips.
  void initTestCase() {
#ifdef XVFB_PATH
    xserver_.emplace();
    if (!xserver_->start()) xserver_.reset();
#endif
  }
  void cleanupTestCase() {
#ifdef XVFB_PATH
    xserver_.reset();
#endif
  }

  // Every control of both forms: kind, text to the space, geometry, font.
  // font: "Tahoma" = Tahoma 8.25 points set on the control (bold or not);
  // "form" = the form's own font, inherited.
  void controls_data() {
    // Each row names one control of one form. The rectangle is in twips and goes through px()
    // before the comparison.
    QTest::addColumn<Prompt>("prompt");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QRect>("twips");
    QTest::addColumn<QString>("font");
    QTest::addColumn<bool>("bold");

    const Prompt usb = Prompt::attachUsb, eth = Prompt::attachEth;
    const QString label = QStringLiteral("QLabel"), button = QStringLiteral("QPushButton");
    const QString tahoma = QStringLiteral("Tahoma"), form = QStringLiteral("form");
    // clang-format off
    QTest::newRow("usb Image2 banner, wider than the form")
        << usb << "Image2" << label << "" << QRect(0, 0, 7545, 960) << form << false;
    QTest::newRow("usb Label1 in the form's font")
        << usb << "Label1" << label
        << "To complete the installation of your USB Adaptor KT310, plug it into a USB port on your PC now."
        << QRect(1200, 1200, 4815, 495) << form << false;
    QTest::newRow("usb Label2 keeps two spaces after launch.")
        << usb << "Label2" << label
        << "If this is the first time this adaptor has been installed, the Windows Found New Hardware Wizard will launch.  Complete the wizard and press the OK button below when finished."
        << QRect(1200, 1920, 4695, 675) << tahoma << false;
    QTest::newRow("usb Frame1 divider")
        << usb << "Frame1" << "QFrame" << "" << QRect(120, 2760, 7215, 135) << form << false;
    QTest::newRow("usb Command1 OK")
        << usb << "Command1" << button << "OK" << QRect(5880, 3120, 1335, 375) << tahoma << false;
    QTest::newRow("eth Image2 banner, wider than the form")
        << eth << "Image2" << label << "" << QRect(0, 0, 7545, 960) << form << false;
    QTest::newRow("eth Label2 bold, three spaces before Press")
        << eth << "Label2" << label
        << "To complete the installation of your Ethernet Bridge KT320, plug it into an Ethernet port on your PC now.   Press the OK button below when finished."
        << QRect(720, 1200, 5895, 555) << tahoma << true;
    QTest::newRow("eth Frame1 divider")
        << eth << "Frame1" << "QFrame" << "" << QRect(240, 2040, 7215, 135) << form << false;
    // 6120, 2400, 1300 and 320 twips become 408, 160, 87 and 21 pixels; the last two are rounded
    // from fractions.
    QTest::newRow("eth Command1 OK, fractional pixels rounded")
        << eth << "Command1" << button << "OK" << QRect(6120, 2400, 1300, 320) << form << false;
    // clang-format on
  }

  void controls() {
    QFETCH(Prompt, prompt);
    QFETCH(QString, name);
    QFETCH(QString, kind);
    QFETCH(QString, text);
    QFETCH(QRect, twips);
    QFETCH(QString, font);
    QFETCH(bool, bold);

    // Each row builds a fresh form, which the unique_ptr deletes when the row ends.
    std::unique_ptr<QWidget> form = lc::prompts::makePromptForm(prompt);
    QWidget* w = control(form.get(), name);
    QVERIFY2(w, qPrintable(name));
    // An exact class-name match, so a subclass of QLabel or QPushButton fails the row.
    QCOMPARE(QString::fromLatin1(w->metaObject()->className()), kind);
    QCOMPARE(textOf(w), text);
    // Geometry is relative to the parent, so px() applies to each of x, y, width and height
    // separately.
    QCOMPARE(w->geometry(),
             QRect(px(twips.x()), px(twips.y()), px(twips.width()), px(twips.height())));
    // The wrapped text fits its label: the last line's baseline lies inside
    // it (only the descent below it may be cut, as with the original fonts).
    if (auto* label = qobject_cast<QLabel*>(w); label && !text.isEmpty()) {
      // heightForWidth gives the height the wrapped text needs at the label's width. Taking away
      // one descent lets only the space below the last baseline fall outside the label.
      const int needed = label->heightForWidth(label->width()) - label->fontMetrics().descent();
      QVERIFY2(
          needed <= label->height(),
          qPrintable(QStringLiteral("needs %1 pixels, has %2").arg(needed).arg(label->height())));
    }
    // "form" means the control sets no font of its own (WA_SetFont unset) and shows the form's
    // font. Otherwise the family, exactly 8.25 points and the boldness are checked.
    if (font == QLatin1String("form")) {
      QVERIFY(!w->testAttribute(Qt::WA_SetFont));
      QCOMPARE(w->font(), form->font());
    } else {
      QCOMPARE(w->font().family(), font);
      QCOMPARE(w->font().pointSizeF(), 8.25);
      QCOMPARE(w->font().bold(), bold);
    }
  }

  // The form itself: caption, fixed client size, font, centred, icon, banner.
  void form_data() {
    QTest::addColumn<Prompt>("prompt");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QSize>("twips");
    QTest::addColumn<bool>("tahoma");
    QTest::newRow("usb: the desktop's font")
        << Prompt::attachUsb << kUsbCaption << QSize(7425, 3675) << false;
    QTest::newRow("eth: no space before the hyphen, Tahoma throughout")
        << Prompt::attachEth << kEthCaption << QSize(7515, 2940) << true;
  }

  void form() {
    QFETCH(Prompt, prompt);
    QFETCH(QString, caption);
    QFETCH(QSize, twips);
    QFETCH(bool, tahoma);

    std::unique_ptr<QWidget> form = lc::prompts::makePromptForm(prompt);
    QCOMPARE(form->objectName(), QStringLiteral("Form1"));
    QCOMPARE(form->windowTitle(), caption);
    // Fixed size means size, minimum and maximum are all equal. USB's 7425x3675 twips give 495x245
    // pixels, Ethernet's 7515x2940 give 501x196.
    const QSize client(px(twips.width()), px(twips.height()));
    QCOMPARE(form->size(), client);
    QCOMPARE(form->minimumSize(), client);
    QCOMPARE(form->maximumSize(), client);
    QVERIFY(!(form->windowFlags() & Qt::WindowMaximizeButtonHint));
    // Only the Ethernet form sets its own Tahoma font; the USB form keeps the application's.
    QCOMPARE(form->testAttribute(Qt::WA_SetFont), tahoma);
    if (tahoma) {
      QCOMPARE(form->font().family(), QStringLiteral("Tahoma"));
      QCOMPARE(form->font().pointSizeF(), 8.25);
      QVERIFY(!form->font().bold());
    }

    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    // Centring is checked against the available area of the form's screen. A one-pixel tolerance
    // absorbs odd differences in size.
    const QRect screen = form->screen()->availableGeometry();
    QVERIFY2(qAbs(form->geometry().center().x() - screen.center().x()) <= 1, "not centred");
    QVERIFY2(qAbs(form->geometry().center().y() - screen.center().y()) <= 1, "not centred");

    // The banner at its natural size inside a one-pixel border, the box's
    // right edge beyond the form's.
    auto* banner = form->findChild<QLabel*>(QStringLiteral("Image2"));
    // The art is 499x60 and sits at (1,1) inside a one-pixel frame. At 503 pixels (7545 twips),
    // the label reaches past both forms' widths.
    QCOMPARE(banner->pixmap().size(), QSize(499, 60));
    QCOMPARE(banner->contentsRect().topLeft(), QPoint(1, 1));
    QVERIFY(banner->geometry().right() >= form->width());
    const QImage shown = form->grab().toImage();
    const QImage art = lc::prompts::drawBanner(prompt).convertToFormat(shown.format());
    // Shown pixel (x, y) corresponds to art pixel (x-1, y-1). The last column checked is 494 for
    // USB, where the form cuts the art, and 499 for Ethernet, where the art ends first.
    const int lastColumn = qMin(form->width() - 1, 499);
    QCOMPARE(shown.pixel(1, 1), art.pixel(0, 0));
    QCOMPARE(shown.pixel(lastColumn, 60), art.pixel(lastColumn - 1, 59));

    const QIcon icon = form->windowIcon();
    QVERIFY(icon.availableSizes().contains(QSize(32, 32)));
    QVERIFY(icon.availableSizes().contains(QSize(16, 16)));
  }

  // Both banners are 499x60 in RGB888, and they must differ from each other.
  void artwork() {
    for (Prompt p : {Prompt::attachUsb, Prompt::attachEth}) {
      const QImage banner = lc::prompts::drawBanner(p);
      QCOMPARE(banner.size(), QSize(499, 60));
      QCOMPARE(banner.format(), QImage::Format_RGB888);
    }
    QVERIFY(lc::prompts::drawBanner(Prompt::attachUsb) !=
            lc::prompts::drawBanner(Prompt::attachEth));
    // Each icon image: 16 colours at most, the rest transparent.
    for (int size : {16, 32}) {
      // Every icon pixel must be either fully opaque or fully transparent. The opaque pixels must
      // use between 4 and 16 distinct colours.
      const QImage image = lc::prompts::promptIcon().pixmap(size, size).toImage();
      QCOMPARE(image.size(), QSize(size, size));
      QSet<QRgb> colours;
      for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
          const QRgb c = image.pixel(x, y);
          if (qAlpha(c) == 255) {
            colours.insert(c);
          } else {
            QCOMPARE(qAlpha(c), 0);
          }
        }
      }
      QVERIFY2(colours.size() >= 4 && colours.size() <= 16, qPrintable(QString::number(size)));
    }
  }

  // OK is the only control that takes focus, so it is first in the tab
  // order and has the focus once the window opens.
  void okHasFocus_data() {
    QTest::addColumn<Prompt>("prompt");
    QTest::newRow("usb") << Prompt::attachUsb;
    QTest::newRow("eth") << Prompt::attachEth;
  }
  void okHasFocus() {
    QFETCH(Prompt, prompt);
    std::unique_ptr<QWidget> form = lc::prompts::makePromptForm(prompt);
    auto* ok = form->findChild<QPushButton*>(QStringLiteral("Command1"));
    // Every descendant except OK must refuse focus, so activation leaves OK as the focus widget.
    for (QWidget* w : form->findChildren<QWidget*>()) {
      if (w != ok) QCOMPARE(w->focusPolicy(), Qt::NoFocus);
    }
    QVERIFY(ok->focusPolicy() & Qt::TabFocus);
    form->show();
    form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
    QCOMPARE(QApplication::focusWidget(), ok);
  }

  // Keys on the focused OK: Enter, Return and Space press it and close the
  // form (which ends the program); other keys leave the form up.
  void keys_data() {
    QTest::addColumn<Prompt>("prompt");
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("closes");
    QTest::newRow("usb Return") << Prompt::attachUsb << int(Qt::Key_Return) << true;
    QTest::newRow("usb keypad Enter") << Prompt::attachUsb << int(Qt::Key_Enter) << true;
    QTest::newRow("usb Space") << Prompt::attachUsb << int(Qt::Key_Space) << true;
    QTest::newRow("usb Escape does nothing") << Prompt::attachUsb << int(Qt::Key_Escape) << false;
    QTest::newRow("eth Return") << Prompt::attachEth << int(Qt::Key_Return) << true;
    QTest::newRow("eth Space") << Prompt::attachEth << int(Qt::Key_Space) << true;
    QTest::newRow("eth Escape does nothing") << Prompt::attachEth << int(Qt::Key_Escape) << false;
  }
  // The key goes to whatever holds the focus, which okHasFocus expects to be OK. Whether the form
  // is still visible afterwards tells whether it closed.
  void keys() {
    QFETCH(Prompt, prompt);
    QFETCH(int, key);
    QFETCH(bool, closes);
    std::unique_ptr<QWidget> form = lc::prompts::makePromptForm(prompt);
    form->show();
    form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
    QCOMPARE(form->isVisible(), !closes);
  }

  // The real programs: they wait for the user, and end with code 0 on
  // Return or Space at the keyboard and when the window is closed.
  void programs_data() {
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("action");
    const QString usb = QStringLiteral(ATTACH_USB_PATH), eth = QStringLiteral(ATTACH_ETH_PATH);
    QTest::newRow("attach-usb Return") << usb << kUsbCaption << "Return";
    QTest::newRow("attach-usb Space") << usb << kUsbCaption << "space";
    QTest::newRow("attach-usb closed") << usb << kUsbCaption << "close";
    QTest::newRow("attach-eth Return") << eth << kEthCaption << "Return";
    QTest::newRow("attach-eth closed") << eth << kEthCaption << "close";
  }
  void programs() {
#ifndef XVFB_PATH
    QSKIP("built without Xvfb and xcb");
#else
    QFETCH(QString, program);
    QFETCH(QString, caption);
    QFETCH(QString, action);
    if (!xserver_) QSKIP("Xvfb did not start");

    // The real program runs against the private server. The QT_QPA_PLATFORM and DISPLAY settings
    // tie it to this test's Xvfb.
    QProcess prompt;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("DISPLAY"), xserver_->display());
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    // Sanitizer builds: a leak inside a system library must not turn the
    // exit code into a failure.
    env.insert(QStringLiteral("LSAN_OPTIONS"),
               QStringLiteral("suppressions=") + QStringLiteral(LSAN_SUPPRESSIONS));
    prompt.setProcessEnvironment(env);
    // The child's output is forwarded into the test's own output.
    prompt.setProcessChannelMode(QProcess::ForwardedChannels);
    prompt.start(program, {});
    QVERIFY(prompt.waitForStarted(10000));

    xcb_window_t window = 0;
    // The assignment inside the condition keeps the window found. Polling goes on for up to 20 s
    // until the program has mapped a window with its caption.
    QTRY_VERIFY_WITH_TIMEOUT((window = xserver_->findWindow(caption)) != 0, 20000);
    // Still running once its window is up: the program waits for the user.
    QCOMPARE(prompt.state(), QProcess::Running);

    if (action == QLatin1String("close")) {
      xserver_->requestClose(window);
    } else {
      // 0x0020 and 0xff0d are the X keysyms for space and Return.
      xserver_->pressKey(window, action == QLatin1String("space") ? 0x0020 : 0xff0d);
    }
    // The program must end by itself within 20 s, normally and with code 0.
    QVERIFY(prompt.waitForFinished(20000));
    QCOMPARE(prompt.exitStatus(), QProcess::NormalExit);
    QCOMPARE(prompt.exitCode(), 0);
#endif
  }

 private:
#ifdef XVFB_PATH
  // Empty in builds with Xvfb when the server failed to start.
  std::optional<XServer> xserver_;
#endif
};

// QTEST_MAIN creates the application and runs every private slot in order. The moc include
// supplies Q_OBJECT's code for a class defined in a .cpp file.
QTEST_MAIN(PromptsTest)
#include "prompts_test.moc"
