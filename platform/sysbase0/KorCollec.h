// KorCollec: names shared by the platform's lists.
#pragma once

namespace KorCollec {
// What RemoveAll does with the elements it takes out of a list.
enum MemoryHandling {
  // Only empties the list; the elements stay alive (whoever owns them frees them).
  DontFreeMemory = 0,
  // Also destroys every element (for lists of pointers: deletes each non-null pointer).
  FreeMemory = 1,
};
}  // namespace KorCollec
