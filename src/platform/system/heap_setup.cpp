// The C heap's settings for a start-up that allocates some tens of megabytes in a burst.
#include "platform/system/heap_setup.h"

#include <cstdint>
#include <cstdlib> // defines __GLIBC__ where glibc is the C library

#if defined(__GLIBC__)
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace tarn {

void PrepareHeap() {
#if defined(__GLIBC__)
    static bool prepared = false;
    if (prepared) return;
    prepared = true;
    // A software driver (Mesa's llvmpipe) allocates each draw's state in blocks of some hundred kilobytes and
    // frees them when the draw is binned. With glibc's default trim threshold each free hands the heap top back
    // to the system and the next draw faults its pages in again, which costs ten times the draw itself: a frame
    // of a few hundred batches spent most of its time there. The heap keeps its top.
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
    // Setting the trim threshold fixes the threshold above which blocks are mapped afresh at 128 KiB. Decoded
    // images, texture storage and the compiler's large blocks would then each be faulted in page by page and
    // handed back when freed; from the heap, a freed block serves the next one.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    // The start-up (the shader compiler's first run above all) touches some tens of megabytes of fresh heap.
    // Under a virtual machine each first touch of a 4 KiB page costs some microseconds: thousands of faults, a
    // good part of the time to the first frame. The heap grows in steps of 64 MiB from here on, and its first
    // step is offered to the kernel for 2 MiB pages (where transparent huge pages are on "madvise" or
    // "always"; elsewhere the advice changes nothing), so that one fault maps what took 512.
    constexpr uintptr_t kHugePage = uintptr_t{2} << 20;
    mallopt(M_TOP_PAD, 64 << 20);
    const uintptr_t before = reinterpret_cast<uintptr_t>(sbrk(0));
    void* volatile grow = std::malloc(1 << 20); // volatile: the compiler may not drop the pair
    std::free(grow);
    const uintptr_t after = reinterpret_cast<uintptr_t>(sbrk(0));
    const uintptr_t start = (before + kHugePage - 1) & ~(kHugePage - 1);
    if (before != uintptr_t(-1) && after != uintptr_t(-1) && after > start)
        madvise(reinterpret_cast<void*>(start), after - start, MADV_HUGEPAGE);
#endif
}

} // namespace tarn
