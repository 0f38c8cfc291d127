// The bytes of a rollback journal (platform/files/journal.h): the widths of
// its fields, the writing of its numbers and pieces, the checksum that seals
// it, and decode(), which reads a journal into the change it saves without
// trusting any of its bytes. The bounds say how much a journal may hold
// under JournalRules. Nothing here touches a file.
//
// Its bytes, integers unsigned and little-endian:
//   "KARTEIJ3"                    8 bytes, the mark and the version
//   name length N, name           1 + N bytes: the database's name without
//                                 its drive, in capitals ("STOCK")
//   record length, entry length   2 + 2 bytes: a data record (its carriage
//                                 return included) and an index entry under
//                                 the layout the .HDR held when the change
//                                 began; 0 and 0 when it held none
//   commit point                  1 byte: 1 when the files holding what the
//                                 change wrote commit it, 0 when the
//                                 emptying of the journal does
//   file count F                  1 byte
//   F times: tag, old length,     1 + 8 + 8 bytes ("D" the .DTA, "I" the
//            new length           .INX, "H" the .HDR), each tag once
//   piece count P                 4 bytes
//   P times: tag, offset, length, 1 + 8 + 4 bytes, then the `length` bytes
//            the old bytes        the file held there before the change
//   run count R                   4 bytes: 0 when the emptying commits
//   R times: tag, offset, length, 1 + 8 + 4 bytes, then the `length` bytes
//            the new bytes        the change writes there
//   CRC-32 of every byte before   4 bytes (the polynomial of zlib and PNG)
// The pieces of one file follow one another in the order of their offsets,
// overlap nowhere and lie within its old length; when a file becomes
// shorter, its bytes from the new length to the old are among them. The
// bytes past a file's old length are not saved: the rollback cuts the file
// back to that length. The runs of one file follow one another in the
// order of their offsets, overlap nowhere and lie within its new length;
// the part of a run within the old length is a piece at the same offset.
// A journal of the previous version, "KARTEIJ2", has neither the commit
// point nor the runs: it is rolled back as a journal that its emptying
// commits.
//
// Example: C:STOCK with data records of 26 bytes and index entries of 8
// holds three records (.DTA 128 bytes, .INX 128 bytes); MOD of slot 2
// rewrites data record 2 (offset 26) and entry 2 (offset 8). Its journal:
//   4B 41 52 54 45 49 4A 33                       "KARTEIJ3"
//   05 53 54 4F 43 4B                             "STOCK"
//   1A 00 08 00                                   records of 26, entries of 8
//   01                                            committed by the files
//   02                                            two files
//   44 80 00 00 00 00 00 00 00 80 00 .. 00        "D", 128 bytes, then 128
//   49 80 00 00 00 00 00 00 00 80 00 .. 00        "I", 128 bytes, then 128
//   02 00 00 00                                   two pieces
//   44 1A 00 00 00 00 00 00 00 1A 00 00 00 ...    "D" at 26, 26 old bytes
//   49 08 00 00 00 00 00 00 00 08 00 00 00 ...    "I" at 8, 8 old bytes
//   02 00 00 00                                   two runs
//   44 1A 00 00 00 00 00 00 00 1A 00 00 00 ...    "D" at 26, 26 new bytes
//   49 08 00 00 00 00 00 00 00 08 00 00 00 ...    "I" at 8, 8 new bytes
//   xx xx xx xx                                   the CRC-32
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/database_files.h"
#include "platform/files/journal.h"
#include "platform/files/sealed_fields.h"

namespace kartei {

// The mark of this version, and the widths of the fields above.
inline constexpr std::string_view kJournalMark = "KARTEIJ3";
inline constexpr int kNameLengthBytes = 1;
inline constexpr int kShapeBytes = 2;
inline constexpr int kCommitPointBytes = 1;
inline constexpr int kFileCountBytes = 1;
inline constexpr int kTagBytes = 1;
inline constexpr int kLengthBytes = 8;
inline constexpr int kCountBytes = 4;
inline constexpr int kChecksumBytes = 4;

inline constexpr char kLayoutTag = journalTag(DatabaseFile::layout);

// Appends a piece or a run: its file's tag, offset, length and bytes.
void putPiece(std::string& out, char tag, std::uint64_t offset, std::string_view bytes);
// Appends what comes before the `length` bytes of such a piece.
void putPieceHead(std::string& out, char tag, std::uint64_t offset, std::uint64_t length);

struct SavedFile {
  char tag;
  std::uint64_t oldLength;
  std::uint64_t newLength;
};

struct SavedPiece {
  char tag;
  std::uint64_t offset;
  std::string_view bytes;
  std::uint64_t end() const { return offset + bytes.size(); }
};

// What a sealed journal holds, its views into the journal's bytes.
struct SavedChange {
  std::string_view name;
  RecordShape shape;
  bool byFiles = false;  // committed by its files, which then hold `runs`
  std::vector<SavedFile> files;
  std::vector<SavedPiece> pieces;
  std::vector<SavedPiece> runs;  // the bytes written
};

// What the bytes of a journal are: not sealed (Partial), sealed but no
// journal of this version (Refused, with the fault), or a change (Complete).
struct Decoded {
  JournalState state;
  std::string fault;
  SavedChange change;
};

// The change that a journal's bytes save, its views into `bytes`; a journal
// that holds more pieces than `rules` allow is refused before they are read.
// Whether the change fits the files it names is not looked at here.
Decoded decode(std::string_view bytes, const JournalRules& rules);

// The largest length of the file that `tag` names; 0 for a byte that is no tag.
std::uint64_t largestLength(const JournalRules& rules, char tag);
// The most bytes the journal of one change can hold: every file of the
// largest database saved whole, in as many pieces as it can have.
std::uint64_t largestJournal(const JournalRules& rules);

// How the faults of a journal write a number.
std::string decimal(std::uint64_t value);
// `bytes` as a message may show them: "?" for each that is no printable character.
std::string printable(std::string_view bytes);

}  // namespace kartei
