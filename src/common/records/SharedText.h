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

class TextArena;

class SharedText {
public:
    SharedText() noexcept = default;
    explicit SharedText(std::u16string_view text) : text_(make(text)) {}
    SharedText(const SharedText& other) noexcept : text_(other.text_) { retain(); }
    SharedText(SharedText&& other) noexcept : text_(std::exchange(other.text_, nullptr)) {}
    ~SharedText() { release(); }

    SharedText& operator=(const SharedText& other) noexcept {
        SharedText copy(other);
        std::swap(text_, copy.text_);
        return *this;
    }
    SharedText& operator=(SharedText&& other) noexcept {
        SharedText moved(std::move(other));
        std::swap(text_, moved.text_);
        return *this;
    }
    SharedText& operator=(std::u16string_view text) { return *this = SharedText(text); }
    SharedText& operator=(const std::u16string& text) { return *this = SharedText(text); }
    SharedText& operator=(const char16_t* text) { return *this = SharedText(std::u16string_view(text)); }

    std::u16string_view view() const noexcept {
        return text_ ? std::u16string_view(text_->chars, text_->size) : std::u16string_view();
    }
    operator std::u16string_view() const noexcept { return view(); }
    operator std::u16string() const { return str(); }
    std::u16string str() const { return std::u16string(view()); }

    bool empty() const noexcept { return !text_; }
    void clear() noexcept { release(); }
    std::size_t size() const noexcept { return text_ ? text_->size : 0; }
    std::size_t length() const noexcept { return size(); }
    const char16_t* data() const noexcept { return text_ ? text_->chars : nullptr; }
    const char16_t* begin() const noexcept { return data(); }
    const char16_t* end() const noexcept { return data() + size(); }
    char16_t operator[](std::size_t i) const noexcept { return text_->chars[i]; }
    char16_t front() const noexcept { return text_->chars[0]; }
    char16_t back() const noexcept { return text_->chars[text_->size - 1]; }
    std::size_t find(std::u16string_view what, std::size_t from = 0) const noexcept { return view().find(what, from); }
    std::size_t find(char16_t c, std::size_t from = 0) const noexcept { return view().find(c, from); }
    std::size_t rfind(char16_t c, std::size_t from = std::u16string_view::npos) const noexcept {
        return view().rfind(c, from);
    }
    std::u16string substr(std::size_t from, std::size_t count = std::u16string_view::npos) const {
        return std::u16string(view().substr(from, count));
    }
    int compare(std::u16string_view other) const noexcept { return view().compare(other); }

    // Whether both hold the very same text (shared, not merely equal).
    bool sharesWith(const SharedText& other) const noexcept { return text_ && text_ == other.text_; }

    friend bool operator==(const SharedText& a, const SharedText& b) noexcept {
        return a.text_ == b.text_ || a.view() == b.view();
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
    friend class TextArena;
    using Count = std::atomic<std::uint32_t>;
    // A text stands in a block that starts with the count of its holders: a block of its own,
    // or a TextArena's block of many texts. `back` leads from the text to that count.
    struct Text {
        std::uint32_t size;
        std::uint32_t back;
        char16_t chars[1];
    };
    static constexpr std::size_t kCountBytes = 8;   // keeps the texts after it 4-aligned

    static std::size_t bytesFor(std::size_t size) {
        if (size > UINT32_MAX / 2) throw std::bad_alloc();
        return (offsetof(Text, chars) + size * sizeof(char16_t) + 3) & ~std::size_t(3);
    }
    static Count* countOf(const Text* text) noexcept {
        return reinterpret_cast<Count*>(reinterpret_cast<char*>(const_cast<Text*>(text)) - text->back);
    }
    static Text* place(char* at, std::uint32_t back, std::u16string_view text) noexcept {
        Text* t = reinterpret_cast<Text*>(at);
        t->size = static_cast<std::uint32_t>(text.size());
        t->back = back;
        std::memcpy(t->chars, text.data(), text.size() * sizeof(char16_t));
        return t;
    }
    static Text* make(std::u16string_view text) {
        if (text.empty()) return nullptr;
        char* raw = static_cast<char*>(::operator new(kCountBytes + bytesFor(text.size())));
        new (raw) Count(1);
        return place(raw + kCountBytes, kCountBytes, text);
    }
    static void drop(Count* count) noexcept {
        // The last holder frees the block; acquire-release so that every other holder's reads
        // of its texts happen before.
        if (count->fetch_sub(1, std::memory_order_acq_rel) == 1) {
            count->~Count();
            ::operator delete(static_cast<void*>(count));
        }
    }
    explicit SharedText(Text* adopted) noexcept : text_(adopted) {}
    void retain() const noexcept {
        if (text_) countOf(text_)->fetch_add(1, std::memory_order_relaxed);
    }
    void release() noexcept {
        if (text_) drop(countOf(text_));
        text_ = nullptr;
    }

    Text* text_ = nullptr;
};

// Makes many small texts in shared blocks instead of one heap block each: a listing's names
// cost their characters and 8 bytes, and stay apart from the records that come and go. A
// block is freed when its last text is. One arena serves one thread at a time.
class TextArena {
public:
    TextArena() = default;
    TextArena(const TextArena&) = delete;
    TextArena& operator=(const TextArena&) = delete;
    ~TextArena() { leave(); }

    SharedText make(std::u16string_view text) {
        if (text.empty()) return SharedText();
        const std::size_t need = SharedText::bytesFor(text.size());
        if (need > kBlockBytes / 8) return SharedText(text);   // a long one gets a block of its own
        if (!block_ || used_ + need > kBlockBytes) {
            char* fresh = static_cast<char*>(::operator new(kBlockBytes));
            leave();
            new (fresh) SharedText::Count(1);   // the arena's own hold
            block_ = fresh;
            used_ = SharedText::kCountBytes;
        }
        SharedText::Text* placed = SharedText::place(block_ + used_, static_cast<std::uint32_t>(used_), text);
        used_ += need;
        reinterpret_cast<SharedText::Count*>(block_)->fetch_add(1, std::memory_order_relaxed);
        return SharedText(placed);
    }

private:
    static constexpr std::size_t kBlockBytes = 64 * 1024;

    void leave() noexcept {
        if (block_) SharedText::drop(reinterpret_cast<SharedText::Count*>(block_));
        block_ = nullptr;
    }

    char* block_ = nullptr;
    std::size_t used_ = 0;
};
