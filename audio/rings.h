// Lock-free single-producer, single-consumer queues between the audio engine's threads.
#pragma once

#include <atomic>
#include <cstddef>

namespace tumbly::audio {

// One thread pushes, one other pops; neither ever waits.
template <typename T, std::size_t N>
class Ring {
public:
    bool push(const T& v) {
        const std::size_t h = head_.load(std::memory_order_relaxed);
        if (h - tail_.load(std::memory_order_acquire) == N) return false;
        items_[h % N] = v;
        head_.store(h + 1, std::memory_order_release);
        return true;
    }
    bool pop(T& v) {
        const std::size_t t = tail_.load(std::memory_order_relaxed);
        if (t == head_.load(std::memory_order_acquire)) return false;
        v = items_[t % N];
        tail_.store(t + 1, std::memory_order_release);
        return true;
    }
    bool empty() const { return head_.load(std::memory_order_acquire) == tail_.load(std::memory_order_acquire); }

private:
    T items_[N];
    std::atomic<std::size_t> head_{0}, tail_{0};
};

// The same for large items filled and read in place: the producer writes into
// writeSlot() and publishes it with commit(); the consumer reads front() and frees it
// with pop().
template <typename T, std::size_t N>
class SlotRing {
public:
    T* writeSlot() {
        const std::size_t h = head_.load(std::memory_order_relaxed);
        return h - tail_.load(std::memory_order_acquire) == N ? nullptr : &items_[h % N];
    }
    void commit() { head_.store(head_.load(std::memory_order_relaxed) + 1, std::memory_order_release); }
    T* front() {
        const std::size_t t = tail_.load(std::memory_order_relaxed);
        return t == head_.load(std::memory_order_acquire) ? nullptr : &items_[t % N];
    }
    void pop() { tail_.store(tail_.load(std::memory_order_relaxed) + 1, std::memory_order_release); }
    // The consumer: the published item i places behind the front, i < size().
    const T* peek(std::size_t i) const { return &items_[(tail_.load(std::memory_order_relaxed) + i) % N]; }
    // Either side: how many items are published and not yet popped.
    std::size_t size() const { return head_.load(std::memory_order_acquire) - tail_.load(std::memory_order_acquire); }
    static constexpr std::size_t capacity() { return N; }

private:
    T items_[N];
    std::atomic<std::size_t> head_{0}, tail_{0};
};

}  // namespace tumbly::audio
