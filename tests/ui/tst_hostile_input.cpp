// SPDX-License-Identifier: MIT
// Hostile input through the window: text that no one would type on purpose,
// entered as a user can (set or pasted into 编辑框1) and converted by a real
// click on 按钮1.  Each input gets the links that the conversion defines, or
// the refusal box; the window neither crashes nor hangs, and the text in the
// input box is left exactly as it was entered.
#include <QApplication>
#include <QClipboard>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <cstddef>
#include <memory>
#include <string_view>

#include "convert_command.h"
#include "line_box.h"
#include "event_pump.h"
#include "link.h"
#include "long_address.h"
#include "main_window.h"
#include "convert_window_test.h"
#include "recording_desktop.h"
#include "../support/sanitizers.h"

using korvel::ui::EditBox;
using korvel::ui::窗口;

namespace {

// How the text gets into 编辑框1; kPasteLine pastes it with the LF that
// copying a whole line brings along.
enum class Entry { kSetText, kPaste, kPasteLine };

// The links of the empty address.
const QStringList kEmptyAddressLinks{"flashget://W0ZMQVNIR0VUXVtGTEFTSEdFVF0=", "qqdl://", "thunder://QUFaWg=="};
const QStringList kAbcLinks{"flashget://W0ZMQVNIR0VUXWFiY1tGTEFTSEdFVF0=", "qqdl://YWJj", "thunder://QUFhYmNaWg=="};
// An expected result with no links: the refusal box, and no box is written.
const QStringList kRefused;

// All the UTF-16 units of a literal, zeros and lone surrogates included.
template <std::size_t N>
QString FromUtf16(const char16_t (&units)[N]) {
  return QString(reinterpret_cast<const QChar*>(units), static_cast<qsizetype>(N - 1));
}

// The size of the long line.  The boxes lay out only the text in view, so the
// row costs the conversions and the copies of the text: 8 MiB takes under a
// second.  Under
// AddressSanitizer, whose allocator and checked copies are slower, 2 MiB.
#if defined(KORVEL_ADDRESS_SANITIZER)
constexpr qsizetype kLongLineBytes = qsizetype{2} << 20;
#else
constexpr qsizetype kLongLineBytes = qsizetype{8} << 20;
#endif

QString LinkOf(const QByteArray& address, korvel::LinkScheme scheme) {
  const korvel::Text link = korvel::ConvertLink(
      korvel::Text(std::string_view(address.constData(), static_cast<std::size_t>(address.size()))), scheme);
  return QString::fromLatin1(link.view().data(), static_cast<qsizetype>(link.view().size()));
}

}  // namespace

Q_DECLARE_METATYPE(Entry)

class HostileInputTest : public korvel::ui::testing::ConvertWindowTest {
  Q_OBJECT

private slots:
  void initTestCase();
  void cleanupTestCase();
  void init();
  void cleanup();

  void convertsOrRefuses_data();
  void convertsOrRefuses();

private:
  void enter(Entry entry, const QString& text);
};

void HostileInputTest::initTestCase() {
  // As in the application: a long decode lets events in every time slice.
  korvel::ui::InstallEventPump();
}

void HostileInputTest::cleanupTestCase() {
  korvel::ui::RemoveEventPump();
}

void HostileInputTest::init() {
  QVERIFY(openWindow());
}

void HostileInputTest::cleanup() {
  closeWindow();
}

void HostileInputTest::enter(Entry entry, const QString& text) {
  EditBox* input = box("编辑框1");
  switch (entry) {
    case Entry::kSetText:
      input->setText(text);
      break;
    case Entry::kPaste:
      pasteIntoInput(text);
      break;
    case Entry::kPasteLine:
      pasteIntoInput(text + QLatin1Char('\n'));
      break;
  }
}

void HostileInputTest::convertsOrRefuses_data() {
  QTest::addColumn<Entry>("entry");
  QTest::addColumn<QString>("input");
  QTest::addColumn<QStringList>("expected");  // 编辑框2, 编辑框3, 编辑框4; empty: refused

  // The addresses' links below were worked out with Python: its base64
  // module, its gbk codec with gb18030 for what gbk lacks, and the decoder's
  // rules from base64.h written out in Python.

  // A QString may hold U+0000, and the box keeps it, but the address that is
  // converted is a Text, which ends at its first zero byte (gbk_text.h): the
  // links are those of the text before the NUL, and the box still shows all
  // of it.  With the NUL first the address is empty, and that is refused.
  QTest::newRow("NUL inside the address: the links of the text before it")
      << Entry::kSetText << FromUtf16(u"ab\0cd")
      << QStringList{"flashget://W0ZMQVNIR0VUXWFiW0ZMQVNIR0VUXQ==", "qqdl://YWI=", "thunder://QUFhYlpa"};
  QTest::newRow("NUL pasted first: an empty address, refused") << Entry::kPaste << FromUtf16(u"\0abc") << kRefused;

  // A UTF-16 unit that is not half of a pair is no character at all, so it
  // has no GBK or GB18030 bytes.  gbk_text.cpp reads the box through
  // QString::toUtf8, which writes '?' (3F) in its place, one for each unit:
  // the rest of the text is kept, and the link length matches the text.
  QTest::newRow("lone high surrogate alone: '?'")
      << Entry::kSetText << FromUtf16(u"\xD800")
      << QStringList{"flashget://W0ZMQVNIR0VUXT9bRkxBU0hHRVRd", "qqdl://Pw==", "thunder://QUE/Wlo="};
  QTest::newRow("lone high surrogate between letters: a?b")
      << Entry::kSetText
      << FromUtf16(
             u"a\xD800"
             u"b")
      << QStringList{"flashget://W0ZMQVNIR0VUXWE/YltGTEFTSEdFVF0=", "qqdl://YT9i", "thunder://QUFhP2JaWg=="};
  QTest::newRow("lone low surrogate between letters, pasted: a?b")
      << Entry::kPaste
      << FromUtf16(
             u"a\xDC00"
             u"b")
      << QStringList{"flashget://W0ZMQVNIR0VUXWE/YltGTEFTSEdFVF0=", "qqdl://YT9i", "thunder://QUFhP2JaWg=="};
  QTest::newRow("high surrogate at the end: a?")
      << Entry::kSetText << FromUtf16(u"a\xD800")
      << QStringList{"flashget://W0ZMQVNIR0VUXWE/W0ZMQVNIR0VUXQ==", "qqdl://YT8=", "thunder://QUFhP1pa"};
  QTest::newRow("surrogates in the wrong order: ??")
      << Entry::kSetText << FromUtf16(u"\xDC00\xD800")
      << QStringList{"flashget://W0ZMQVNIR0VUXT8/W0ZMQVNIR0VUXQ==", "qqdl://Pz8=", "thunder://QUE/P1pa"};

  // Characters that GBK lacks travel as GB18030: 94 39 FC 36 81 39 E2 37.
  const QStringList beyond_gbk{
      "flashget://W0ZMQVNIR0VUXZQ5/DaBOeI3W0ZMQVNIR0VUXQ==", "qqdl://lDn8NoE54jc=", "thunder://QUGUOfw2gTniN1pa"};
  QTest::newRow("emoji and a square era name, outside GBK") << Entry::kSetText << QStringLiteral("😀㍻") << beyond_gbk;
  QTest::newRow("their thunder link, back through the window")
      << Entry::kPaste << QStringLiteral("thunder://QUGUOfw2gTniN1pa") << beyond_gbk;

  // One line far longer than any address, not a link: converted whole.  The
  // expected links are the core's conversion of the same bytes.
  const QByteArray long_line = korvel::ui::testing::LongAddress(kLongLineBytes);
  QTest::newRow("one long line converts whole")
      << Entry::kSetText << QString::fromLatin1(long_line)
      << QStringList{LinkOf(long_line, korvel::kFlashGet), LinkOf(long_line, korvel::kQqWhirlwind),
                     LinkOf(long_line, korvel::kThunder)};

  // Blanks are text like any other in an address; only a link's Base64 text
  // loses them.
  QTest::newRow("only blanks: converted, not refused")
      << Entry::kSetText << QStringLiteral("   ")
      << QStringList{"flashget://W0ZMQVNIR0VUXSAgIFtGTEFTSEdFVF0=", "qqdl://ICAg", "thunder://QUEgICBaWg=="};
  QTest::newRow("only full-width blanks: their GBK bytes A1 A1")
      << Entry::kSetText << QString(3, QChar(0x3000))
      << QStringList{"flashget://W0ZMQVNIR0VUXaGhoaGhoVtGTEFTSEdFVF0=", "qqdl://oaGhoaGh",
                     "thunder://QUGhoaGhoaFaWg=="};
  QTest::newRow("qqdl prefix and blanks: the blanks leave the Base64 text")
      << Entry::kSetText << QStringLiteral("qqdl://   ") << kEmptyAddressLinks;
  QTest::newRow("thunder prefix and full-width blanks")
      << Entry::kSetText << QStringLiteral("thunder://") + QString(3, QChar(0x3000)) << kEmptyAddressLinks;

  // The box keeps a CR LF that is set or pasted inside a text as two
  // characters (it has no line breaks, but it does not strip them either), so
  // the box is not empty and is converted: an address is carried byte for
  // byte, CR LF included.  Only inside a link's Base64 text does the decoder
  // delete CR LF pairs.  The line break that ends a pasted line is not taken
  // in (pasted_text.h): a Thunder link followed by LF would decode to abcZ.
  QTest::newRow("only CR LF: the address 0D 0A")
      << Entry::kSetText << QStringLiteral("\r\n")
      << QStringList{"flashget://W0ZMQVNIR0VUXQ0KW0ZMQVNIR0VUXQ==", "qqdl://DQo=", "thunder://QUENClpa"};
  QTest::newRow("CR LF at the end of a link: dropped by the decoder")
      << Entry::kSetText << QStringLiteral("qqdl://YWJj\r\n") << kAbcLinks;
  QTest::newRow("CR LF pasted inside a link's Base64 text")
      << Entry::kPaste << QStringLiteral("thunder://QUFh\r\nYmNaWg==") << kAbcLinks;
  QTest::newRow("a Thunder link pasted with its line's LF: the LF stays out")
      << Entry::kPasteLine << QStringLiteral("thunder://QUFhYmNaWg==") << kAbcLinks;
  QTest::newRow("an address pasted with its line's LF: the LF stays out")
      << Entry::kPasteLine << QStringLiteral("abc") << kAbcLinks;
  QTest::newRow("a line break alone pasted: nothing taken in, refused")
      << Entry::kPasteLine << QString() << kRefused;

  QTest::newRow("flashget prefix alone: the empty address")
      << Entry::kSetText << QStringLiteral("flashget://") << kEmptyAddressLinks;
  QTest::newRow("qqdl prefix alone: the empty address")
      << Entry::kPaste << QStringLiteral("qqdl://") << kEmptyAddressLinks;

  // U+0080 to U+00FF after a link's Base64 text: each travels as its GBK
  // bytes where GBK has it, else as four GB18030 bytes (81 30 81 30 for
  // U+0080), and the decoder reads the high bytes by its rules for
  // characters outside the alphabet.  The links were worked out in Python as
  // above and agree with `korvel-cli -c gbk`.
  QString high_characters = QStringLiteral("qqdl://YWJj");
  for (char16_t c = 0x80; c <= 0xFF; ++c) high_characters += QChar(c);
  QTest::newRow("qqdl link followed by every character U+0080 to U+00FF")
      << Entry::kPaste << high_characters
      << QStringList{
             "flashget://W0ZMQVNIR0VUXWFiYwViYwViYwViYwViYwViYwViYwViYwViYwViYwViYwViYwViYwViYwViYwViY"
             "wViYwViYwViYwViYwViYwViYwViYwViYwViYwViYwViYwViYwViYwViYwViYwViYwViYwViYwViYwViYwViY4ViY"
             "xFiYxFiY4ViYxFiYxFiYxViYxViYxViYxViYxViY4ViYxViYxViYxViYxViYxViYwViYwViYwViYwViYwViYwViY"
             "wViYwViYwViYwViYwViYwViYwViYwViYwViYwViYwViYwViYwViYwViYwViYwViYwViYwViYwViYwViYwViYwViY"
             "wViYwViYwViY4ViYyViYyViYyViYyViYyViYyViYyViYyViY6FiYyViYyliYyliYyliYyliYyliY6FiYwViY6FiY"
             "wViYwViYwViYwViY6FiYwViYwViYwViY4ViYy1iY6FiYy1iYwViYwViW0ZMQVNIR0VUXQ==",
             "qqdl://YWJjBWJjBWJjBWJjBWJjBWJjBWJjBWJjBWJjBWJjBWJjBWJjBWJjBWJjBWJjBWJjBWJjBWJjBWJjBWJjB"
             "WJjBWJjBWJjBWJjBWJjBWJjBWJjBWJjBWJjBWJjBWJjBWJjBWJjBWJjBWJjBWJjBWJjhWJjEWJjEWJjhWJjEWJjE"
             "WJjFWJjFWJjFWJjFWJjFWJjhWJjFWJjFWJjFWJjFWJjFWJjBWJjBWJjBWJjBWJjBWJjBWJjBWJjBWJjBWJjBWJjB"
             "WJjBWJjBWJjBWJjBWJjBWJjBWJjBWJjBWJjBWJjBWJjBWJjBWJjBWJjBWJjBWJjBWJjBWJjBWJjBWJjBWJjhWJjJ"
             "WJjJWJjJWJjJWJjJWJjJWJjJWJjJWJjoWJjJWJjKWJjKWJjKWJjKWJjKWJjoWJjBWJjoWJjBWJjBWJjBWJjBWJjo"
             "WJjBWJjBWJjBWJjhWJjLWJjoWJjLWJjBWJjBWI=",
             "thunder://QUFhYmMFYmMFYmMFYmMFYmMFYmMFYmMFYmMFYmMFYmMFYmMFYmMFYmMFYmMFYmMFYmMFYmMFYmMFYm"
             "MFYmMFYmMFYmMFYmMFYmMFYmMFYmMFYmMFYmMFYmMFYmMFYmMFYmMFYmMFYmMFYmMFYmMFYmOFYmMRYmMRYmOFYm"
             "MRYmMRYmMVYmMVYmMVYmMVYmMVYmOFYmMVYmMVYmMVYmMVYmMVYmMFYmMFYmMFYmMFYmMFYmMFYmMFYmMFYmMFYm"
             "MFYmMFYmMFYmMFYmMFYmMFYmMFYmMFYmMFYmMFYmMFYmMFYmMFYmMFYmMFYmMFYmMFYmMFYmMFYmMFYmMFYmMFYm"
             "OFYmMlYmMlYmMlYmMlYmMlYmMlYmMlYmMlYmOhYmMlYmMpYmMpYmMpYmMpYmMpYmOhYmMFYmOhYmMFYmMFYmMFYm"
             "MFYmOhYmMFYmMFYmMFYmOFYmMtYmOhYmMtYmMFYmMFYlpa"};

  // Language tags are dropped without a word by the C library's GBK
  // converter; they go to GB18030 instead (D3 36 95 39 for U+E0001).
  QTest::newRow("language tag after a letter")
      << Entry::kSetText << QStringLiteral("a\U000E0001")
      << QStringList{"flashget://W0ZMQVNIR0VUXWHTNpU5W0ZMQVNIR0VUXQ==", "qqdl://YdM2lTk=", "thunder://QUFh0zaVOVpa"};
  QTest::newRow("language tag between letters")
      << Entry::kPaste << QStringLiteral("a\U000E0001b")
      << QStringList{"flashget://W0ZMQVNIR0VUXWHTNpU5YltGTEFTSEdFVF0=", "qqdl://YdM2lTli",
                     "thunder://QUFh0zaVOWJaWg=="};
}

void HostileInputTest::convertsOrRefuses() {
  QFETCH(Entry, entry);
  QFETCH(QString, input);
  QFETCH(QStringList, expected);

  enter(entry, input);
  // The box holds exactly what was entered, without the line break of a
  // pasted line (compared as a whole, not printed: some rows are megabytes
  // long).
  QCOMPARE(box("编辑框1")->text().size(), input.size());
  QVERIFY(box("编辑框1")->text() == input);

  QTest::mouseClick(convertButton(), Qt::LeftButton);

  if (expected.isEmpty()) {
    QCOMPARE(desktop_->messages.size(), 1);
    QCOMPARE(desktop_->messages.first().text, QStringLiteral("请输入需下载的地址"));
    QCOMPARE(desktop_->messages.first().icon, QMessageBox::Critical);
    QCOMPARE(outputs(), QStringList({"", "", ""}));
  } else {
    QVERIFY(desktop_->messages.isEmpty());
    const QStringList results = outputs();
    for (int i = 0; i < 3; ++i) {
      // Length, start and end first, for a readable failure on long rows.
      QCOMPARE(results[i].size(), expected[i].size());
      QCOMPARE(results[i].left(64), expected[i].left(64));
      QCOMPARE(results[i].right(64), expected[i].right(64));
      QVERIFY2(results[i] == expected[i], qPrintable(QStringLiteral("box %1 differs in the middle").arg(i + 2)));
    }
  }
  // Converting leaves the input as it was.
  QVERIFY(box("编辑框1")->text() == input);
}

QTEST_MAIN(HostileInputTest)
#include "tst_hostile_input.moc"
