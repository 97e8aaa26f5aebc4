// The plain floor: one reply frame for every frame read, on one thread, with no window. What
// answering through a pipe costs at the least.
#include "floor_io.h"

int main() {
  floor_io::FrameReader reader;
  std::string_view body;
  while (reader.next(body)) {
    if (!floor_io::writeReply()) return 1;
  }
  return 0;
}
