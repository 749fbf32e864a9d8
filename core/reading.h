// SPDX-License-Identifier: MIT
// Reading one input, as a person types or pastes it: a link in any of the
// three forms, read back to its plain address by the exact rules (link.h)
// or tolerantly (tolerant_link.h), or a plain address.  What the reading
// noticed comes with it (notice.h): korvel-cli prints it as warnings, the
// library hands it to programs, the page shows it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "address_text.h"
#include "link.h"
#include "notice.h"
#include "tolerant_link.h"

namespace korvel {

// The form of a plain address: what `LinkReading::form` holds when the input
// was no link.
inline constexpr LinkScheme kPlainForm = static_cast<LinkScheme>(0);

struct LinkReading {
  // The input, up to its first zero byte (what was read of it).  After a
  // read in place its bytes may have been decoded over.
  std::string_view input;
  // The plain address: a link's decoded address, or a plain address as
  // given.  It holds no zero byte.  Valid until its reader reads again.
  std::string_view address;
  // True when `address` is text as typed (UTF-8: a plain address given as
  // text), whose links carry its bytes in the chosen charset and whose plain
  // form is shown as typed; false when it is bytes (a link's decoded address,
  // or an address given as bytes), which links carry unchanged and which
  // the chosen charset reads for showing.
  bool address_is_text = false;
  LinkScheme form = kPlainForm;  // the form of the link read (the outermost one)
  int links = 0;                 // links unwrapped: 0 for a plain address
  tolerant::Repairs repairs;     // what the tolerant reader repaired
  std::size_t links_in_text = 0; // the links a text held, with link-in-text (the first was read)
  std::vector<Note> notes;       // in the order they arose
};

struct ReadOptions {
  Charset charset = Charset::kAuto;
  bool tolerant = false;  // read links as found on web pages (tolerant_link.h)
  bool bytes = false;     // the input is an address's bytes, not text: links carry them unchanged
};

// Reads inputs one after another, keeping its buffers between them, so that
// a batch allocates nothing per input.
class LinkReader {
public:
  explicit LinkReader(ReadOptions options) : options_(options) {}

  // Reads the `size` bytes at `typed`.  The exact reader decodes a link
  // where it lies, over `typed`: its bytes are changed.
  const LinkReading& Read(char* typed, std::size_t size);
  // The same for bytes that must stay as they are: a link is decoded in a
  // copy.  `repairs` were made before (a found link's escapes undone), and
  // count among the tolerant reader's.
  const LinkReading& Read(std::string_view typed, tolerant::Repairs repairs = {});

  [[nodiscard]] const ReadOptions& options() const { return options_; }

private:
  // `typed` up to its first zero byte (noticed).
  std::string_view UpToZeroByte(std::string_view typed);
  void ReadExactly(char* typed, std::size_t size, bool writable);
  void ReadTolerantly(std::string_view typed, tolerant::Repairs repairs);
  void StartReading();

  ReadOptions options_;
  LinkReading reading_;
  tolerant::TolerantReader tolerant_;
  tolerant::Reading tolerant_reading_;
  std::string link_bytes_;  // a link's bytes where they are not the typed ones
};

// The notice, if any, that a link read as `address` reads as nothing
// useful: it decodes to nothing, its markers are astray or it looks cut
// (`markers`: the exact reader's view of them; the tolerant reader's is its
// end-marker-missing repair), or it decodes to control bytes.  `tolerant`
// tells which reader read it: after the exact one, the tolerant one may help.
[[nodiscard]] std::optional<Note> UnreadableNote(std::string_view address, bool tolerant, MarkerFit markers,
                                                 const tolerant::Repairs& repairs);

}  // namespace korvel
