#include "platform/terminal/terminal_keys.h"

#include <array>
#include <optional>

#include "platform/ground/ascii.h"
#include "platform/ground/cp437.h"

namespace kartei {
namespace {

constexpr std::uint8_t kCtrlC = 3;
constexpr std::uint8_t kDelete = 127;

struct KnownSequence {
  std::string_view bytes;
  Key key;
};

// The sequences terminals send for the keys of the PC model, by the family
// that sends them. Many terminals send more than one form of a key (cursor
// keys change form in application mode), so every form is listed.
constexpr std::array kKnownSequences = {
    // xterm and its descendants (VTE, konsole, tmux, screen): CSI forms of
    // the cursor keys and Home/End...
    KnownSequence{"\x1b[A", Key::scan(kScanUp)}, KnownSequence{"\x1b[B", Key::scan(kScanDown)},
    KnownSequence{"\x1b[C", Key::scan(kScanRight)}, KnownSequence{"\x1b[D", Key::scan(kScanLeft)},
    KnownSequence{"\x1b[H", Key::scan(kScanHome)}, KnownSequence{"\x1b[F", Key::scan(kScanEnd)},
    // ...their SS3 forms in application cursor mode...
    KnownSequence{"\x1bOA", Key::scan(kScanUp)}, KnownSequence{"\x1bOB", Key::scan(kScanDown)},
    KnownSequence{"\x1bOC", Key::scan(kScanRight)}, KnownSequence{"\x1bOD", Key::scan(kScanLeft)},
    KnownSequence{"\x1bOH", Key::scan(kScanHome)}, KnownSequence{"\x1bOF", Key::scan(kScanEnd)},
    // ...and F1 to F4 as SS3 P to S.
    KnownSequence{"\x1bOP", Key::scan(kScanF1)}, KnownSequence{"\x1bOQ", Key::scan(kScanF1 + 1)},
    KnownSequence{"\x1bOR", Key::scan(kScanF1 + 2)},
    KnownSequence{"\x1bOS", Key::scan(kScanF1 + 3)},
    // VT220 editing keys, sent by xterm, the Linux console, rxvt and tmux
    // alike (Home and End as 1 and 4 in the VT220 and tmux forms).
    KnownSequence{"\x1b[1~", Key::scan(kScanHome)},
    KnownSequence{"\x1b[2~", Key::scan(kScanInsert)},
    KnownSequence{"\x1b[3~", Key::scan(kScanDelete)}, KnownSequence{"\x1b[4~", Key::scan(kScanEnd)},
    KnownSequence{"\x1b[5~", Key::scan(kScanPageUp)},
    KnownSequence{"\x1b[6~", Key::scan(kScanPageDown)},
    // rxvt: Home and End as 7 and 8.
    KnownSequence{"\x1b[7~", Key::scan(kScanHome)}, KnownSequence{"\x1b[8~", Key::scan(kScanEnd)},
    // VT220 and rxvt function keys: F1 to F5 as 11 to 15 (xterm sends only
    // F5 this way), F6 to F10 as 17 to 21 (everyone).
    KnownSequence{"\x1b[11~", Key::scan(kScanF1)},
    KnownSequence{"\x1b[12~", Key::scan(kScanF1 + 1)},
    KnownSequence{"\x1b[13~", Key::scan(kScanF1 + 2)},
    KnownSequence{"\x1b[14~", Key::scan(kScanF1 + 3)},
    KnownSequence{"\x1b[15~", Key::scan(kScanF1 + 4)},
    KnownSequence{"\x1b[17~", Key::scan(kScanF1 + 5)},
    KnownSequence{"\x1b[18~", Key::scan(kScanF1 + 6)},
    KnownSequence{"\x1b[19~", Key::scan(kScanF1 + 7)},
    KnownSequence{"\x1b[20~", Key::scan(kScanF1 + 8)},
    KnownSequence{"\x1b[21~", Key::scan(kScanF10)},
    // The Linux console: F1 to F5 as CSI [ A to E.
    KnownSequence{"\x1b[[A", Key::scan(kScanF1)}, KnownSequence{"\x1b[[B", Key::scan(kScanF1 + 1)},
    KnownSequence{"\x1b[[C", Key::scan(kScanF1 + 2)},
    KnownSequence{"\x1b[[D", Key::scan(kScanF1 + 3)},
    KnownSequence{"\x1b[[E", Key::scan(kScanF1 + 4)},
    // Every terminal: Alt+1 to Alt+9 and Alt+0 (Escape and the digit at once)
    // stand for F1 to F10, since many emulators keep F1, F10 or F11 for
    // themselves.
    // clang-format off
    KnownSequence{"\x1b" "1", Key::scan(kScanF1)},
    KnownSequence{"\x1b" "2", Key::scan(kScanF1 + 1)},
    KnownSequence{"\x1b" "3", Key::scan(kScanF1 + 2)},
    KnownSequence{"\x1b" "4", Key::scan(kScanF1 + 3)},
    KnownSequence{"\x1b" "5", Key::scan(kScanF1 + 4)},
    KnownSequence{"\x1b" "6", Key::scan(kScanF1 + 5)},
    KnownSequence{"\x1b" "7", Key::scan(kScanF1 + 6)},
    KnownSequence{"\x1b" "8", Key::scan(kScanF1 + 7)},
    KnownSequence{"\x1b" "9", Key::scan(kScanF1 + 8)},
    KnownSequence{"\x1b" "0", Key::scan(kScanF10)},
    // clang-format on
};

// No key sends a longer control sequence (modified keys and mouse reports
// stay well below it).
constexpr std::size_t kLongestControlSequence = 32;

// The length of the control sequence (CSI "ESC [" or SS3 "ESC O", with
// parameters) at the start of `bytes`, which begins with one of the two;
// nullopt while it is not complete. A stray byte inside ends it just before
// that byte, which is then taken on its own. One that has not ended within
// kLongestControlSequence bytes ends there, so that an endless stream of
// parameter bytes is neither held nor scanned again at every byte.
std::optional<std::size_t> controlSequenceLength(std::string_view bytes) {
  constexpr std::size_t kLinuxConsoleLength = 4;  // ESC [ [ letter
  if (bytes.size() > 2 && bytes[1] == '[' && bytes[2] == '[') {
    if (bytes.size() < kLinuxConsoleLength) return std::nullopt;
    return kLinuxConsoleLength;
  }
  for (std::size_t i = 2; i < bytes.size(); ++i) {
    if (i == kLongestControlSequence) return i;
    const auto c = static_cast<std::uint8_t>(bytes[i]);
    if (c >= 0x20 && c <= 0x3F) continue;      // parameter and intermediate bytes
    if (c >= 0x40 && c <= 0x7E) return i + 1;  // the final byte
    return i;
  }
  return std::nullopt;
}

bool isControlSequenceStart(std::string_view bytes) {
  return bytes.size() >= 2 && (bytes[1] == '[' || bytes[1] == 'O');
}

}  // namespace

KeyDecoder::KeyDecoder(const std::string& charset) : charset_(std::make_unique<Charset>(charset)) {
  for (const KnownSequence& known : kKnownSequences) {
    sequences_.push_back(Sequence{std::string(known.bytes), known.key});
  }
}

void KeyDecoder::addSequence(std::string_view sequence, Key key) {
  if (sequence.size() < 2 || sequence[0] != '\x1b') return;
  for (Sequence& existing : sequences_) {
    if (existing.bytes == sequence) {
      existing.key = key;
      return;
    }
  }
  sequences_.push_back(Sequence{std::string(sequence), key});
}

std::vector<TerminalInput> KeyDecoder::feed(std::uint8_t byte) {
  pending_ += static_cast<char>(byte);
  return decodePending(false);
}

std::vector<TerminalInput> KeyDecoder::timeOut() { return decodePending(true); }

std::vector<TerminalInput> KeyDecoder::decodePending(bool timedOut) {
  std::vector<TerminalInput> out;
  bool decoded = true;
  while (!pending_.empty() && decoded) decoded = decodeFront(timedOut, out);
  return out;
}

bool KeyDecoder::decodeFront(bool timedOut, std::vector<TerminalInput>& out) {
  const auto first = static_cast<std::uint8_t>(pending_[0]);
  if (first == kEscape) return decodeEscape(timedOut, out);
  if (first >= 0x80) return decodeCharacter(timedOut, out);
  decodeByte(out);
  return true;
}

bool KeyDecoder::decodeEscape(bool timedOut, std::vector<TerminalInput>& out) {
  if (const Sequence* known = findSequence(pending_)) {
    out.push_back(known->key);
    pending_.erase(0, known->bytes.size());
    return true;
  }
  if (isControlSequenceStart(pending_)) {
    // A key the system does not know (a modified arrow, F11, ...) is
    // dropped whole rather than typed as its bytes.
    if (const auto length = controlSequenceLength(pending_)) {
      pending_.erase(0, *length);
      return true;
    }
  }
  if (startsSequence(pending_) && !timedOut) return false;  // the rest may follow
  // A lone Escape, or Escape followed by a byte that begins nothing (as
  // Alt+letter sends it): the Escape key, and the bytes after it as typed.
  out.push_back(Key::character(kEscape));
  pending_.erase(0, 1);
  return true;
}

bool KeyDecoder::decodeCharacter(bool timedOut, std::vector<TerminalInput>& out) {
  const Charset::Decoded decoded = charset_->decode(pending_);
  switch (decoded.kind) {
    case Charset::Decoded::Kind::Incomplete:
      if (timedOut) pending_.clear();  // the rest of it never came
      return timedOut;
    case Charset::Decoded::Kind::Invalid:
      pending_.erase(0, 1);  // a broken character; the byte after it starts afresh
      return true;
    case Charset::Decoded::Kind::Character:
      break;
  }
  // ASCII arrives as single bytes below 128, so a character that starts
  // with a byte above is never one of codes 32 to 126.
  if (const auto code = cp437Code(decoded.point)) out.push_back(Key::character(*code));
  pending_.erase(0, decoded.length);
  return true;
}

void KeyDecoder::decodeByte(std::vector<TerminalInput>& out) {
  const auto byte = static_cast<std::uint8_t>(pending_[0]);
  pending_.erase(0, 1);
  switch (byte) {
    case 0:
      return;
    case kCtrlC:
      out.push_back(BreakRequest{});
      return;
    case kEnter:
    case kLineFeed:
      out.push_back(Key::character(kEnter));
      return;
    case kBackspace:
    case kDelete:
      out.push_back(Key::character(kBackspace));
      return;
    default:
      out.push_back(Key::character(byte));
      return;
  }
}

const KeyDecoder::Sequence* KeyDecoder::findSequence(std::string_view bytes) const {
  for (const Sequence& sequence : sequences_) {
    if (bytes.starts_with(sequence.bytes)) return &sequence;
  }
  return nullptr;
}

bool KeyDecoder::startsSequence(std::string_view bytes) const {
  if (bytes.size() == 1 || isControlSequenceStart(bytes)) return true;  // Escape begins them all
  for (const Sequence& sequence : sequences_) {
    if (std::string_view(sequence.bytes).starts_with(bytes)) return true;
  }
  return false;
}

}  // namespace kartei
