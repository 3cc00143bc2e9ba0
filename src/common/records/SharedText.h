#pragma once
// Immutable UTF-16 text held by reference count: a copy is one pointer and an atomic increment,
// so items copied or moved between lists, pairs and threads never copy their strings. Empty
// text is a null pointer and costs nothing.
#include <atomic>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <utility>

class SharedText {
public:
    SharedText() noexcept = default;
    explicit SharedText(std::u16string_view text) : block_(make(text)) {}
    SharedText(const SharedText& other) noexcept : block_(other.block_) { retain(); }
    SharedText(SharedText&& other) noexcept : block_(std::exchange(other.block_, nullptr)) {}
    ~SharedText() { release(); }

    SharedText& operator=(const SharedText& other) noexcept {
        SharedText copy(other);
        std::swap(block_, copy.block_);
        return *this;
    }
    SharedText& operator=(SharedText&& other) noexcept {
        SharedText moved(std::move(other));
        std::swap(block_, moved.block_);
        return *this;
    }
    SharedText& operator=(std::u16string_view text) { return *this = SharedText(text); }
    SharedText& operator=(const std::u16string& text) { return *this = SharedText(text); }
    SharedText& operator=(const char16_t* text) { return *this = SharedText(std::u16string_view(text)); }

    std::u16string_view view() const noexcept {
        return block_ ? std::u16string_view(block_->text, block_->size) : std::u16string_view();
    }
    operator std::u16string_view() const noexcept { return view(); }
    operator std::u16string() const { return str(); }
    std::u16string str() const { return std::u16string(view()); }

    bool empty() const noexcept { return !block_; }
    void clear() noexcept { release(); }
    std::size_t size() const noexcept { return block_ ? block_->size : 0; }
    std::size_t length() const noexcept { return size(); }
    const char16_t* data() const noexcept { return block_ ? block_->text : nullptr; }
    const char16_t* begin() const noexcept { return data(); }
    const char16_t* end() const noexcept { return data() + size(); }
    char16_t operator[](std::size_t i) const noexcept { return block_->text[i]; }
    char16_t front() const noexcept { return block_->text[0]; }
    char16_t back() const noexcept { return block_->text[block_->size - 1]; }
    std::size_t find(std::u16string_view what, std::size_t from = 0) const noexcept { return view().find(what, from); }
    std::size_t find(char16_t c, std::size_t from = 0) const noexcept { return view().find(c, from); }
    std::size_t rfind(char16_t c, std::size_t from = std::u16string_view::npos) const noexcept {
        return view().rfind(c, from);
    }
    std::u16string substr(std::size_t from, std::size_t count = std::u16string_view::npos) const {
        return std::u16string(view().substr(from, count));
    }
    int compare(std::u16string_view other) const noexcept { return view().compare(other); }

    // Whether both hold the very same block (shared, not merely equal).
    bool sharesWith(const SharedText& other) const noexcept { return block_ && block_ == other.block_; }

    friend bool operator==(const SharedText& a, const SharedText& b) noexcept {
        return a.block_ == b.block_ || a.view() == b.view();
    }
    friend bool operator==(const SharedText& a, std::u16string_view b) noexcept { return a.view() == b; }
    friend std::strong_ordering operator<=>(const SharedText& a, const SharedText& b) noexcept {
        return a.view() <=> b.view();
    }
    friend std::strong_ordering operator<=>(const SharedText& a, std::u16string_view b) noexcept {
        return a.view() <=> b;
    }
    friend std::u16string operator+(const SharedText& a, std::u16string_view b) {
        std::u16string s;
        s.reserve(a.size() + b.size());
        return s.append(a.view()).append(b);
    }
    friend std::u16string operator+(std::u16string_view a, const SharedText& b) {
        std::u16string s;
        s.reserve(a.size() + b.size());
        return s.append(a).append(b.view());
    }

private:
    struct Block {
        std::atomic<std::uint32_t> refs;
        std::uint32_t size;
        char16_t text[1];
    };

    static Block* make(std::u16string_view text) {
        if (text.empty()) return nullptr;
        if (text.size() > UINT32_MAX) throw std::bad_alloc();
        void* raw = ::operator new(offsetof(Block, text) + text.size() * sizeof(char16_t));
        Block* block = static_cast<Block*>(raw);
        new (&block->refs) std::atomic<std::uint32_t>(1);
        block->size = static_cast<std::uint32_t>(text.size());
        std::memcpy(block->text, text.data(), text.size() * sizeof(char16_t));
        return block;
    }
    void retain() const noexcept {
        if (block_) block_->refs.fetch_add(1, std::memory_order_relaxed);
    }
    void release() noexcept {
        // The last holder frees the block; acquire-release so that every other holder's reads
        // of the text happen before it is freed.
        if (block_ && block_->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            block_->refs.~atomic();
            ::operator delete(block_);
        }
        block_ = nullptr;
    }

    Block* block_ = nullptr;
};
