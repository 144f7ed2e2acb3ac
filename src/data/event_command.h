// One line of an event script (EventCommand) and the script itself (CommandList), with their stored form.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "data/move_route_list.h"
#include "data/small_int_list.h"
#include "data/small_string_list.h"

namespace tarn {

class DataFileBuffer;

// A resolved operand of the pre-compiler (P0, P1, ... of a compiled command).
//
// Copying a command (the message and choice handlers take copies, and map events copy whole pages)
// must not leave the copy pointing into the original, and the variable storage it designates may be
// resized or replaced. So an operand names what it designates:
//  - OwnArgument: the command's own integer argument `index` (a literal operand). A copy of the
//    command designates its own argument, since the index is relative to the holder.
//  - Cell: element `index` of the variable store's storage `storage` (an id the variable store
//    defines). The address it was last resolved to is kept beside the storage generation counter's
//    value at that moment (`StorageGeneration::Latest`): while no storage anywhere has moved since,
//    the address is still right; otherwise the operand is resolved again. The cache points into the
//    variable storage, never into a command, so copies may share it.
struct ResolvedOperand {
    enum class Kind : uint8_t { None, OwnArgument, Cell, Value }; // Value: the plain number `index`, held inline

    Kind kind = Kind::None;
    int32_t storage = 0;
    int32_t index = 0;
    mutable uint64_t cachedAt = 0;
    mutable int32_t* cachedCell = nullptr;

    static ResolvedOperand Argument(int32_t argumentIndex) { return {Kind::OwnArgument, 0, argumentIndex}; }
    static ResolvedOperand StorageCell(int32_t storageId, int32_t cellIndex) {
        return {Kind::Cell, storageId, cellIndex};
    }
    // What the operand designates; the cache is no part of it.
    bool operator==(const ResolvedOperand& other) const {
        return kind == other.kind && storage == other.storage && index == other.index;
    }
};

// The inline fast forms of EventCommand::fastForm, one value per operation so that the dispatcher
// selects it with one jump: 0 none; a loop end (back to line fastTarget while the loop's count
// lasts); a one-condition branch by comparison k (operands 0 and 1: fastTarget when it holds, else
// fastOtherTarget); a wrapping variable operation of assignment a and calculation c (operand 0 gets
// operands 1 and 2); and the commands of compiled lists that only count or only move on.
namespace fast_form {
inline constexpr uint8_t kNone = 0;
inline constexpr uint8_t kLoopEnd = 1;
// Comparison 0..6.
inline constexpr uint8_t Branch(int32_t comparison) {
    return static_cast<uint8_t>(2 + comparison);
}
inline constexpr uint8_t kNothing = 9;    // a comment or a label: one count, nothing else
inline constexpr uint8_t kBranchEnd = 10; // the branch's indent state becomes "taken"
inline constexpr uint8_t kBlockDone = 11; // a compiled branch's case or else marker: on to line fastTarget
inline constexpr uint8_t kGoTo = 12;      // a label jump without loop-stack operations: on to line fastTarget
// A compiled branch of 2 or 3 conditions: operands 2c and 2c + 1, comparison (fastOtherTarget >> (4 + 4c)) & 15,
// the number of conditions fastOtherTarget & 15; into case c's block when condition c holds, else on to line
// fastTarget.
inline constexpr uint8_t kMultiBranch = 13;
// Assignment 0..4, calculation 0..2.
inline constexpr uint8_t Variable(int32_t assign, int32_t calc) {
    return static_cast<uint8_t>(16 + 3 * assign + calc);
}
// A compiled command without an inline form: its handler runs it. The largest value, so that one
// comparison tells the inline forms (1 to kThroughHandler - 1) from kNone and this.
inline constexpr uint8_t kThroughHandler = 255;
inline constexpr bool RunsInline(uint8_t form) {
    return static_cast<uint8_t>(form + 1) > 1;
}
} // namespace fast_form

// The entry of a label jump in its list's label table (events/label_table.h).
struct TabledLabelJump;

// The decoded step of one command (EventCommand::plain), for whichever form runs it; a command is either
// compiled (it has a fast form) or plain, never both at once:
//  - A compiled inline form keeps its operands' addresses here: cells 0..2 (a storage cell, or the
//    command's own literal argument), taken when the storage generation counter stood at `at`, so that
//    one comparison serves the whole command.
//  - The plain path keeps what a command that runs without pre-compiling does (`form`, a `plain_form`
//    value, read by the dispatcher), a line it moves to, a number it compares or decodes, and the
//    addresses of its operands, taken likewise (`at` 0: not decoded).
// A copy or an assigned command starts undecoded, so no address ever points into another command, and
// the pre-compiler empties it.
struct PlainStepCache {
    static constexpr size_t kCells = 6;
    mutable uint64_t at = 0;
    mutable int32_t* cells[kCells] = {};
    mutable int32_t line = 0;
    mutable int32_t number = 0;
    mutable uint8_t form = 0;
    mutable uint8_t slowOperands = 0; // bit k: operand k is read through the variable access

    PlainStepCache() = default;
    PlainStepCache(const PlainStepCache&) {}
    PlainStepCache& operator=(const PlainStepCache&) {
        at = 0;
        return *this;
    }
    bool operator==(const PlainStepCache&) const { return true; } // a cache, not a value
    void Forget() const {
        at = 0;
        form = 0;
    }
};

// What the pre-compiler and the plain path keep beside a command, never stored: the jump data (J0, J1,
// ...: line indexes into the same command list, counts and operator codes, plain numbers that stay valid
// in copies), the resolved operands, and the label jump's entry of its list's label table (null: not
// looked up yet). The entry's lines are lines of the list, which a copy of the whole list keeps: copies
// share it, so a page copied at each start finds its jumps resolved. An entry names the length of the
// list and the line it was made for, and is not used elsewhere.
// A loaded command has none of it: the block is made when the pre-compiler or the plain path first needs
// it (see EventCommand::side), so a load writes only what the file holds.
struct CommandSideBlock {
    std::vector<ResolvedOperand> resolvedOperands;
    std::vector<int32_t> jumpData;
    std::shared_ptr<const TabledLabelJump> labelJump;

    // Whether a copy has anything to carry.
    bool CarriesOnCopy() const { return !resolvedOperands.empty() || !jumpData.empty() || labelJump; }
};

// The owner of a command's side block: null until first needed; a copy gets its own block only when the
// original's has something to carry.
class CommandSidePtr {
public:
    CommandSidePtr() noexcept = default;
    CommandSidePtr(const CommandSidePtr& other)
        : block_(other.block_ && other.block_->CarriesOnCopy() ? new CommandSideBlock(*other.block_) : nullptr) {}
    CommandSidePtr(CommandSidePtr&& other) noexcept : block_(other.block_) { other.block_ = nullptr; }
    CommandSidePtr& operator=(const CommandSidePtr& other) {
        if (this != &other) {
            if (other.block_ && other.block_->CarriesOnCopy()) {
                if (block_)
                    *block_ = *other.block_;
                else
                    block_ = new CommandSideBlock(*other.block_);
            } else if (block_) {
                *block_ = CommandSideBlock(); // nothing carried
            }
        }
        return *this;
    }
    CommandSidePtr& operator=(CommandSidePtr&& other) noexcept {
        if (this != &other) {
            delete block_;
            block_ = other.block_;
            other.block_ = nullptr;
        }
        return *this;
    }
    ~CommandSidePtr() { delete block_; }

    CommandSideBlock* get() const { return block_; }
    // The block, made on first use.
    CommandSideBlock& Make() const {
        if (!block_) block_ = new CommandSideBlock();
        return *block_;
    }

private:
    mutable CommandSideBlock* block_ = nullptr;
};

// One script line. intArgs[0] (A0) is the command code. The record holds what the stored form holds and
// what the compiled dispatcher reads on its hot path; the rest is in the side block (never stored).
struct EventCommand {
    // Limits of the stored form: one signed byte per count, one route stored.
    static constexpr size_t kMaxIntArgs = 127;
    static constexpr size_t kMaxStringArgs = 127;

    EventCommand() = default;
    explicit EventCommand(SmallIntList integerArguments) : intArgs(std::move(integerArguments)) {}

    SmallIntList intArgs{0};
    uint8_t indent = 0;
    // The dispatcher's inline copy of a compiled fast form, so that the hottest codes run without
    // decoding their code or following the jump list: the form (`fast_form`) and the lines it moves
    // to. Set by the pre-compiler beside the jump data, cleared with it; never stored.
    uint8_t fastForm = fast_form::kNone;
    int32_t fastTarget = 0;
    int32_t fastOtherTarget = 0;
    // Beside the inline fast form, so that the dispatcher reads both together: the inline form's operand
    // cells, or what the plain path decodes from this command once rather than at every step.
    PlainStepCache plain;
    CommandSidePtr side;
    SmallStringList stringArgs;
    MoveRouteList moveRoutes; // at most one is stored; SetMoveRoute uses route 0

    int32_t code() const { return intArgs.empty() ? 0 : intArgs[0]; }

    // The side block's lists, empty when the command has no block.
    const std::vector<int32_t>& jumpData() const { return side.get() ? side.get()->jumpData : kNoJumpData; }
    const std::vector<ResolvedOperand>& resolvedOperands() const {
        return side.get() ? side.get()->resolvedOperands : kNoOperands;
    }
    // The side block for writing (made on first use; a cache may be written through a const command).
    CommandSideBlock& Side() const { return side.Make(); }

    // One command record at the cursor. False on damage: a negative count (128 or more stored),
    // a count larger than the bytes left, or a short read; the cursor's short-read flag is set.
    bool Read(DataFileBuffer& cursor);
    // False (nothing more written) when the command does not fit its stored form.
    bool Write(DataFileBuffer& cursor) const;

    // The jump data and the operands are part of the value; the caches are not.
    bool operator==(const EventCommand& other) const {
        return intArgs == other.intArgs && indent == other.indent && fastForm == other.fastForm &&
               fastTarget == other.fastTarget && fastOtherTarget == other.fastOtherTarget &&
               jumpData() == other.jumpData() && resolvedOperands() == other.resolvedOperands() &&
               stringArgs == other.stringArgs && moveRoutes == other.moveRoutes;
    }

private:
    static const std::vector<int32_t> kNoJumpData;
    static const std::vector<ResolvedOperand> kNoOperands;
};

// Three cache lines: a list's records then share one alignment, and the dispatcher finds a line's record with
// a shift rather than a multiplication (the compiled loops measured a few per cent faster than at 184 bytes).
#if defined(__GLIBCXX__) && UINTPTR_MAX == UINT64_MAX
static_assert(sizeof(EventCommand) == 192, "EventCommand's size: see above");
#endif

// A script: the command records in line order, with the interface of std::vector<EventCommand> that the event
// code uses. A list read from a file whose image the loader shares (DataFileBuffer::ShareImage) keeps only the
// stored bytes until something first looks at its records: a map holds thousands of pages whose scripts never
// run, and a record is far larger than its stored form. The bytes were read through once at load (so damage is
// found there, as before), and reading them again builds the same records. A copy of such a list shares the
// bytes. The records are built on the main thread, like everything that runs scripts.
class CommandList {
public:
    using value_type = EventCommand;
    using size_type = size_t;
    using difference_type = std::ptrdiff_t;
    using reference = EventCommand&;
    using const_reference = const EventCommand&;
    using iterator = EventCommand*;
    using const_iterator = const EventCommand*;

    CommandList() = default;
    CommandList(std::initializer_list<EventCommand> commands) : items_(commands) {}
    CommandList(std::vector<EventCommand> commands) : items_(std::move(commands)) {} // NOLINT: implicit, as a vector
    explicit CommandList(size_t count) : items_(count) {}
    CommandList(size_t count, const EventCommand& command) : items_(count, command) {}

    // --- Access (builds the records of a stored list first) ---
    size_t size() const {
        const size_t built = items_.size();
        if (built != 0) [[likely]]
            return built;
        return stored_.image ? stored_.size : 0;
    }
    bool empty() const { return size() == 0; }
    EventCommand* data() { return Built().data(); }
    const EventCommand* data() const { return Built().data(); }
    iterator begin() { return data(); }
    iterator end() { return data() + size(); }
    const_iterator begin() const { return data(); }
    const_iterator end() const { return data() + size(); }
    EventCommand& operator[](size_t index) { return Built()[index]; }
    const EventCommand& operator[](size_t index) const { return Built()[index]; }
    EventCommand& front() { return Built().front(); }
    const EventCommand& front() const { return Built().front(); }
    EventCommand& back() { return Built().back(); }
    const EventCommand& back() const { return Built().back(); }
    // False while the records are still the stored bytes.
    bool IsBuilt() const { return !stored_.image; }
    // The records as the vector that holds them.
    std::vector<EventCommand>& Items() { return Built(); }

    // --- Change ---
    void clear() {
        stored_ = {};
        items_.clear();
    }
    void reserve(size_t count) { Built().reserve(count); }
    void resize(size_t count) { Built().resize(count); }
    void resize(size_t count, const EventCommand& command) { Built().resize(count, command); }
    void assign(size_t count, const EventCommand& command) {
        stored_ = {};
        items_.assign(count, command);
    }
    template <class Iterator> void assign(Iterator first, Iterator last) {
        stored_ = {};
        items_.assign(first, last);
    }
    void push_back(const EventCommand& command) { Built().push_back(command); }
    void push_back(EventCommand&& command) { Built().push_back(std::move(command)); }
    template <class... Args> EventCommand& emplace_back(Args&&... args) {
        return Built().emplace_back(std::forward<Args>(args)...);
    }
    iterator insert(const_iterator at, const EventCommand& command) {
        const auto index = at - data();
        return &*Built().insert(items_.begin() + index, command);
    }
    template <class Iterator> iterator insert(const_iterator at, Iterator first, Iterator last) {
        const auto index = at - data();
        return &*Built().insert(items_.begin() + index, first, last);
    }
    iterator erase(const_iterator at) {
        const auto index = at - data();
        return &*Built().erase(items_.begin() + index);
    }
    iterator erase(const_iterator first, const_iterator last) {
        const auto from = first - data();
        const auto to = last - data();
        return &*Built().erase(items_.begin() + from, items_.begin() + to);
    }

    bool operator==(const CommandList& other) const;

    // A list whose `size` records are the stored bytes from `begin` (the list's count first) within `image`
    // up to its end, read once already without damage. `image` is the file's whole image so that the
    // second reading sees the same bytes remaining as the first.
    void KeepStored(std::shared_ptr<const uint8_t> image, const uint8_t* begin, size_t bytes, size_t size);

private:
    struct Stored {
        std::shared_ptr<const uint8_t> image; // null once built
        const uint8_t* begin = nullptr;
        size_t bytes = 0;
        size_t size = 0;
    };
    // A stored list has no records yet (and a read list is never empty), so a list with records is built:
    // the test costs nothing beyond the vector's own bounds on the interpreter's paths.
    std::vector<EventCommand>& Built() const {
        if (items_.empty() && stored_.image) [[unlikely]]
            Build();
        return items_;
    }
    [[gnu::cold, gnu::noinline]] void Build() const;

    mutable std::vector<EventCommand> items_;
    mutable Stored stored_;
};

constexpr int32_t kEndOfCommands = -1;

// The command-list form shared by pages and common events: an int32 count, then the records.
// The read list is rebuilt from scratch; its last command gets the code -1 (the end of the list),
// and a stored count of 0 yields one such end command. `storedCount` receives the stored count.
// False on damage (negative count, a count larger than the bytes left, a damaged record).
// From a cursor over a shared image, a list without damage keeps its stored bytes (see CommandList).
bool ReadCommandList(CommandList& list, int32_t& storedCount, DataFileBuffer& cursor);
bool WriteCommandList(const CommandList& list, DataFileBuffer& cursor);

} // namespace tarn
