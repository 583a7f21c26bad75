// Growable NUL-terminated text buffer; capacity grows in fixed steps of N characters, never by doubling.
// Not thread-safe: Append(char) and Tokenize use per-instance static state (see below).
#pragma once

#include <alloca.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

namespace vela::data {

template <unsigned N, typename T = char>
class datastring {
  static_assert(N > 0, "growth step must be positive");

 public:
  datastring() : data(new T[N]()), capacity(N), length(1), step(N) {}

  datastring(const datastring& other) : data(nullptr), capacity(0), length(1), step(N) {
    unsigned textLength = other.length - 1;
    capacity = textLength < 33 ? 32 : RoundUp(textLength, 32);
    if (capacity < step) capacity = step;
    capacity = RoundUp(capacity, step);
    data = new T[capacity]();
    Append(other.data);
  }

  // Formats at most count - 2 characters (vsnprintf limited to count - 1 bytes).
  datastring(unsigned count, const char* format, ...) __attribute__((format(printf, 3, 4)))
      : data(nullptr), capacity(0), length(1), step(N) {
    capacity = count < 33 ? 32 : RoundUp(count, 32);
    capacity = RoundUp(capacity < step ? step : capacity, step);
    data = new T[capacity]();
    if (count >= 2) {
      va_list args;
      va_start(args, format);
      vsnprintf(data, count - 1, format, args);
      va_end(args);
      data[count - 1] = 0;
    }
    length = static_cast<unsigned>(strlen(data)) + 1;
  }

  datastring& operator=(const datastring& other) {
    if (this != &other) {
      Clear(false);
      Append(other.data);
    }
    return *this;
  }

  ~datastring() { delete[] data; }

  datastring& Append(const T* text) {
    if (!text) return *this;
    unsigned add = static_cast<unsigned>(strlen(text));
    if (add == 0) return *this;
    Reserve(length + add);
    memcpy(data + length - 1, text, add);
    length += add;
    data[length - 1] = 0;
    return *this;
  }

  // Passes the character through a static scratch buffer shared by all objects of this instance.
  datastring& Append(T c) {
    if (c == 0) return *this;
    temp[0] = c;
    temp[1] = 0;
    return Append(temp);
  }

  datastring& Append(unsigned count, const char* format, ...) __attribute__((format(printf, 3, 4))) {
    if (count < 2) return *this;
    T* buffer = static_cast<T*>(alloca(count * sizeof(T)));  // on the stack, bounded by the caller's count
    va_list args;
    va_start(args, format);
    vsnprintf(buffer, count - 1, format, args);
    va_end(args);
    buffer[count - 2] = 0;
    return Append(static_cast<const T*>(buffer));
  }

  datastring& Clear(bool shrink) {
    if (shrink && capacity > step) {
      T* fresh = new T[step]();
      delete[] data;
      data = fresh;
      capacity = step;
    }
    data[0] = 0;
    length = 1;
    return *this;
  }

  datastring& Initialize(unsigned size) {
    unsigned fresh = size <= step ? step : RoundUp(size, step);
    if (size > step && fresh < 2 * step) fresh = 2 * step;
    T* buffer = new T[fresh]();
    delete[] data;
    data = buffer;
    capacity = fresh;
    length = 1;
    return *this;
  }

  // Splits a copy at any delimiter (runs count as one); appends the parts; uses strtok's hidden state.
  unsigned Tokenize(std::vector<datastring>& parts, const char* delimiters) const {
    std::vector<T> copy(data, data + length);
    unsigned count = 0;
    for (char* token = strtok(copy.data(), delimiters); token; token = strtok(nullptr, delimiters)) {
      datastring part;
      part.Append(token);
      parts.push_back(part);
      ++count;
    }
    return count;
  }

  const T* Text() const { return data; }
  T* Data() { return data; }
  unsigned Length() const { return length - 1; }  // characters, without the NUL
  unsigned Size() const { return length; }        // characters, with the NUL
  unsigned Capacity() const { return capacity; }
  unsigned Step() const { return step; }
  bool Empty() const { return length <= 1; }

 private:
  static unsigned RoundUp(unsigned value, unsigned multiple) {
    unsigned rounded = ((value + multiple - 1) / multiple) * multiple;
    return rounded < multiple ? multiple : rounded;
  }

  // Grows so that need characters (NUL included) fit; the old buffer goes only after the copy.
  void Reserve(unsigned need) {
    if (capacity >= need) return;
    unsigned fresh = RoundUp(need, step);
    T* buffer = new T[fresh]();
    memcpy(buffer, data, length);
    delete[] data;
    data = buffer;
    capacity = fresh;
  }

  T* data;
  unsigned capacity;
  unsigned length;
  unsigned step;
  static T temp[2];
};

template <unsigned N, typename T>
T datastring<N, T>::temp[2];

}  // namespace vela::data
