// SPDX-License-Identifier: MIT
#include "notice.h"

#include <array>

#include "link_scanner.h"

namespace korvel {
namespace {

// A notice's short program name and its Chinese label.
struct NoticeText {
  std::string_view name;
  std::string_view chinese;
};

// Indexed by the Notice value, so the entries must stand in the order of the enumerators.
constexpr std::array<NoticeText, kNoticeCount> kTexts{{
    {"zero-byte", "地址中有零字节，地址在那里截止"},
    {"not-utf-8", "有不是 UTF-8 的字节，原样放进了链接"},
    {"repaired", "链接有损坏，已修复"},
    {"several-links", "文字中有多个链接，只读取了第一个"},
    {"decodes-to-nothing", "解码后什么也没有，不是可读的链接"},
    {"control-bytes", "解码后是控制字符，不是可读的链接"},
    {"markers-astray", "解码后的标记不在两端，照严格规则读出的地址不对"},
    {"looks-cut", "链接似乎被截断了：到结尾标记之前就结束了"},
    {"not-gbk", "有 GBK 写不出的字节，原样显示"},
    {"line-break", "地址中有换行"},
    {"too-long", "链接超过 64 MiB，已跳过"},
}};

}  // namespace

// The Notice's numeric value is the index into kTexts.
std::string_view NameOf(Notice notice) { return kTexts[static_cast<std::size_t>(notice)].name; }

std::string_view ChineseLabelOf(Notice notice) { return kTexts[static_cast<std::size_t>(notice)].chinese; }

// `count` is written in decimal. The "--tolerant" hint is added only to the four notices that say
// a link is unreadable. For kTooLong, `count` is the byte offset, and the limit is kLongestLink
// shifted down by 20 bits to give whole MiB: 64 << 20 gives "64". `repair_names` is used only by
// kRepaired.
std::string MessageOf(const Note& note, std::string_view repair_names) {
  const std::string count = std::to_string(note.count);
  const std::string_view tolerant = note.tolerant_may_help ? "; --tolerant may read it" : "";
  switch (note.notice) {
    case Notice::kZeroByte: return "holds a zero byte; the address ends there";
    case Notice::kNotUtf8: return count + " byte(s) are not valid UTF-8 and went into the link unchanged";
    case Notice::kRepaired: return "repaired: " + std::string(repair_names);
    case Notice::kSeveralLinks: return "holds " + count + " links; only the first was read (--scan reads every link)";
    case Notice::kDecodesToNothing: return "is no readable link: it decodes to nothing" + std::string(tolerant);
    case Notice::kControlBytes: return "is no readable link: it decodes to control bytes" + std::string(tolerant);
    case Notice::kMarkersAstray:
      return "is no readable link as it stands: the form's markers are not at the ends of what it decodes to" +
             std::string(tolerant);
    case Notice::kLooksCut: return "looks cut: the link ends before its end marker" + std::string(tolerant);
    case Notice::kNotGbk: return "decodes to " + count + " byte(s) that GBK cannot write; they are printed unchanged";
    case Notice::kLineBreak: return "decodes to an address with a line break in it";
    case Notice::kTooLong:
      return "the link at byte offset " + count + " is longer than " +
             std::to_string(LinkScanner::kLongestLink >> 20) + " MiB; it was skipped";
  }
  // Reached only for a value that is none of the enumerators: gives an empty message.
  return {};
}

}  // namespace korvel
