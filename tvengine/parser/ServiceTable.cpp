#include "ServiceTable.h"

#include <algorithm>
#include <atomic>
#include <cstring>

void ServiceTableEntry::PutText(TBytes& entry, size_t offset, size_t size, std::string_view text) {
  const size_t n = std::min(text.size(), size - 1);
  std::memcpy(entry.data() + offset, text.data(), n);
}

std::string_view ServiceTableEntry::GetText(std::span<const uint8_t> entry, size_t offset, size_t size) {
  const auto field = entry.subspan(offset, size);
  const auto end = std::find(field.begin(), field.end(), uint8_t{0});
  return {reinterpret_cast<const char*>(field.data()), static_cast<size_t>(end - field.begin())};
}

TServiceTable::TServiceTable() : bytes_((kCapacity + 1) * ServiceTableEntry::kSize, 0) {}

std::vector<uint8_t> TServiceTable::Snapshot() const {
  const std::lock_guard guard(lock_);
  const size_t size = (count_ + 1) * ServiceTableEntry::kSize;
  // Every write happens under the lock, so a plain copy sees no write in progress.
  return std::vector<uint8_t>(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(size));
}

void TServiceTable::WriteBytes(size_t offset, std::span<const uint8_t> bytes) {
  for (size_t i = 0; i < bytes.size(); ++i)
    std::atomic_ref<uint8_t>(bytes_[offset + i]).store(bytes[i], std::memory_order_relaxed);
}

void TServiceTable::Store(size_t index, const ServiceTableEntry::TBytes& entry) {
  const std::lock_guard guard(lock_);
  if (index >= kCapacity || index > count_) return;
  const size_t at = index * ServiceTableEntry::kSize;
  if (std::memcmp(bytes_.data() + at, entry.data(), entry.size()) == 0 && index < count_) return;
  if (index < count_) {
    WriteBytes(at, entry);
    return;
  }
  // A new last entry: everything but the programme number first, so a reader that sees
  // the number sees the whole entry; the entry after it is still zero and ends the table.
  constexpr size_t kNumber = ServiceTableEntry::kProgramNumber;
  WriteBytes(at, std::span(entry).first(kNumber));
  WriteBytes(at + kNumber + 2, std::span(entry).subspan(kNumber + 2));
  std::atomic_thread_fence(std::memory_order_release);
  WriteBytes(at + kNumber, std::span(entry).subspan(kNumber, 2));
  count_ = index + 1;
}

void TServiceTable::Truncate(size_t count) {
  const std::lock_guard guard(lock_);
  if (count >= count_) return;
  // The end mark first, then the entries behind it.
  constexpr size_t kNumber = ServiceTableEntry::kProgramNumber;
  const uint8_t zero[2] = {0, 0};
  WriteBytes(count * ServiceTableEntry::kSize + kNumber, zero);
  std::atomic_thread_fence(std::memory_order_release);
  const std::vector<uint8_t> blank(ServiceTableEntry::kSize, 0);
  for (size_t i = count; i < count_; ++i) WriteBytes(i * ServiceTableEntry::kSize, blank);
  count_ = count;
}
