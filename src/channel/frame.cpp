#include "channel/frame.h"

#include <array>

ReadStatus readFrame(std::istream& in, std::string& body) {
  std::array<unsigned char, 4> length{};
  in.read(reinterpret_cast<char*>(length.data()), length.size());
  const std::streamsize delivered = in.gcount();
  if (delivered == 0) {
    // A stream that ends cleanly sets its end-of-file flag; a read error leaves it clear.
    return in.eof() ? ReadStatus::EndOfInput : ReadStatus::Failed;
  }
  if (delivered < static_cast<std::streamsize>(length.size())) return ReadStatus::Failed;

  const std::uint32_t count = std::uint32_t{length[0]} | std::uint32_t{length[1]} << 8 |
                              std::uint32_t{length[2]} << 16 | std::uint32_t{length[3]} << 24;
  if (count > kMaxMessageBytes) return ReadStatus::TooLarge;
  if (count == 0) {
    body.clear();
    return ReadStatus::Ok;
  }

  body.resize(count);
  in.read(body.data(), static_cast<std::streamsize>(count));
  if (in.gcount() != static_cast<std::streamsize>(count)) {
    body.clear();
    return ReadStatus::Failed;
  }
  return ReadStatus::Ok;
}

bool writeFrame(std::ostream& out, std::string_view bytes) {
  if (bytes.size() > kMaxMessageBytes) return false;
  const auto count = static_cast<std::uint32_t>(bytes.size());
  const std::array<char, 4> length{
      static_cast<char>(count & 0xFF), static_cast<char>((count >> 8) & 0xFF),
      static_cast<char>((count >> 16) & 0xFF), static_cast<char>((count >> 24) & 0xFF)};
  out.write(length.data(), length.size());
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.flush();
  return out.good();
}
