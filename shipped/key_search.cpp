#include "key_search.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <unordered_set>


namespace key_search {

namespace {

constexpr std::size_t none = std::numeric_limits<std::size_t>::max();
constexpr std::size_t enough = 4;  // findings per search worth reporting
constexpr std::size_t sharesApart = 256;  // the most bytes between two shares the pair search tries

std::uint32_t loadWord(const std::uint8_t* p) {
  std::uint32_t w;
  std::memcpy(&w, p, 4);
  return w;
}

std::uint32_t byteSwapped(std::uint32_t w) {
  return (w >> 24) | ((w >> 8) & 0xFF00u) | ((w << 8) & 0xFF0000u) | (w << 24);
}

std::size_t windowCount(const std::vector<std::uint8_t>& file) {
  return file.size() < 16 ? 0 : file.size() - 15;
}

// The forms of the key, looked up by their first eight bytes and then compared whole.
class FormSet {
 public:
  explicit FormSet(const Key& key) : forms_(keyForms(key)) {
    for (const Key& form : forms_) {
      std::uint64_t head;
      std::memcpy(&head, form.data(), 8);
      heads_.insert(head);
    }
  }

  bool contains(const std::uint8_t* bytes) const {
    std::uint64_t head;
    std::memcpy(&head, bytes, 8);
    if (heads_.count(head) == 0) return false;
    return std::any_of(forms_.begin(), forms_.end(), [bytes](const Key& form) {
      return std::memcmp(form.data(), bytes, 16) == 0;
    });
  }

  // The distinct first words of the forms: where a combination of two windows must start.
  std::vector<std::uint32_t> firstWords() const {
    std::vector<std::uint32_t> words;
    for (const Key& form : forms_) words.push_back(loadWord(form.data()));
    std::sort(words.begin(), words.end());
    words.erase(std::unique(words.begin(), words.end()), words.end());
    return words;
  }

 private:
  std::vector<Key> forms_;
  std::unordered_set<std::uint64_t> heads_;
};

std::vector<Finding> findWindow(const std::vector<std::uint8_t>& file, const Key& key) {
  const FormSet forms(key);
  std::vector<Finding> found;
  for (std::size_t i = 0; i < windowCount(file) && found.size() < enough; ++i) {
    if (forms.contains(file.data() + i)) found.push_back({"window", i, none});
  }
  return found;
}

// A sliding histogram: the window holds the key's bytes in some order when no byte value is
// counted more or less often than in the key.
std::vector<Finding> findByteOrder(const std::vector<std::uint8_t>& file, const Key& key) {
  std::vector<Finding> found;
  if (file.size() < 16) return found;
  int difference[256] = {};
  for (std::uint8_t b : key) --difference[b];
  int unequal = 0;
  for (int d : difference) unequal += d != 0;
  auto add = [&](std::uint8_t b, int by) {
    unequal -= difference[b] != 0;
    difference[b] += by;
    unequal += difference[b] != 0;
  };
  for (std::size_t i = 0; i < 16; ++i) add(file[i], 1);
  for (std::size_t i = 0;; ++i) {
    if (unequal == 0) found.push_back({"byte order", i, none});
    if (i + 16 >= file.size() || found.size() >= enough) break;
    add(file[i], -1);
    add(file[i + 16], 1);
  }
  return found;
}

// Where each 32-bit word value starts a window: a hash table of chains of offsets.
class WordIndex {
 public:
  explicit WordIndex(const std::vector<std::uint8_t>& file) {
    const std::size_t count = windowCount(file);
    std::size_t size = 1;
    while (size < 2 * count + 2) size *= 2;
    mask_ = size - 1;
    words_.assign(size, 0);
    heads_.assign(size, empty);
    next_.assign(count, empty);
    for (std::size_t i = count; i-- > 0;) {
      const std::uint32_t w = loadWord(file.data() + i);
      std::size_t slot = find(w);
      if (heads_[slot] == empty) words_[slot] = w;
      next_[i] = heads_[slot];
      heads_[slot] = static_cast<std::uint32_t>(i);
    }
  }

  // Calls visit(offset) for every window that starts with w.
  template <typename Visit>
  bool forEach(std::uint32_t w, Visit&& visit) const {
    for (std::uint32_t i = heads_[find(w)]; i != empty; i = next_[i]) {
      if (!visit(static_cast<std::size_t>(i))) return false;
    }
    return true;
  }

 private:
  static constexpr std::uint32_t empty = std::numeric_limits<std::uint32_t>::max();

  std::size_t find(std::uint32_t w) const {
    std::size_t slot = (static_cast<std::uint64_t>(w) * 0x9E3779B97F4A7C15ull >> 20) & mask_;
    while (heads_[slot] != empty && words_[slot] != w) slot = (slot + 1) & mask_;
    return slot;
  }

  std::size_t mask_ = 0;
  std::vector<std::uint32_t> words_;
  std::vector<std::uint32_t> heads_;
  std::vector<std::uint32_t> next_;
};

// Where each 16-byte value stands among count values laid out one after another: a hash table
// of chains, keyed by the value's first eight bytes and compared whole.
class ValueIndex {
 public:
  ValueIndex(const std::vector<std::uint8_t>& values, std::size_t count) : values_(values) {
    std::size_t size = 1;
    while (size < 2 * count + 2) size *= 2;
    mask_ = size - 1;
    heads_.assign(size, empty);
    next_.assign(count, empty);
    // Eight filter bits a value, a few megabytes at most: most lookups end there, in the cache.
    while ((std::size_t{1} << filterBits_) < 8 * size) ++filterBits_;
    filter_.assign((std::size_t{1} << filterBits_) / 64, 0);
    for (std::size_t i = count; i-- > 0;) {
      const std::uint8_t* value = values.data() + 16 * i;
      const std::size_t bit = filterBit(value);
      filter_[bit / 64] |= std::uint64_t{1} << (bit % 64);
      const std::size_t slot = find(value);
      next_[i] = heads_[slot];
      heads_[slot] = static_cast<std::uint32_t>(i);
    }
  }

  template <typename Visit>
  void forEach(const std::uint8_t* value, Visit&& visit) const {
    const std::size_t bit = filterBit(value);
    if ((filter_[bit / 64] >> (bit % 64) & 1) == 0) return;
    for (std::uint32_t i = heads_[find(value)]; i != empty; i = next_[i]) {
      if (std::memcmp(values_.data() + 16 * std::size_t{i}, value, 16) == 0 && !visit(std::size_t{i})) return;
    }
  }

 private:
  static constexpr std::uint32_t empty = std::numeric_limits<std::uint32_t>::max();

  // The slot of the chain of values equal to value in their first eight bytes.
  std::size_t find(const std::uint8_t* value) const {
    std::uint64_t head;
    std::memcpy(&head, value, 8);
    std::size_t slot = (head * 0x9E3779B97F4A7C15ull >> 20) & mask_;
    while (heads_[slot] != empty &&
           std::memcmp(values_.data() + 16 * std::size_t{heads_[slot]}, value, 8) != 0) {
      slot = (slot + 1) & mask_;
    }
    return slot;
  }

  std::size_t filterBit(const std::uint8_t* value) const {
    std::uint64_t head;
    std::memcpy(&head, value + 4, 8);
    return static_cast<std::size_t>((head * 0xC2B2AE3D27D4EB4Full) >> (64 - filterBits_));
  }

  const std::vector<std::uint8_t>& values_;
  std::size_t mask_ = 0;
  unsigned filterBits_ = 6;
  std::vector<std::uint64_t> filter_;
  std::vector<std::uint32_t> heads_;
  std::vector<std::uint32_t> next_;
};

// How two windows combine into a third; partner(c, w) is the first word of the second window
// that, combined with a first window starting with w, gives a window starting with c.
struct Combination {
  const char* name;
  void (*combine)(const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* out);
  std::uint32_t (*partner)(std::uint32_t c, std::uint32_t w);
};

template <typename Op>
void byteWise(const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* out, Op op) {
  for (int i = 0; i < 16; ++i) out[i] = static_cast<std::uint8_t>(op(a[i], b[i]));
}

template <typename Op>
void wordWise(const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* out, Op op) {
  for (int i = 0; i < 16; i += 4) {
    const std::uint32_t w = op(loadWord(a + i), loadWord(b + i));
    std::memcpy(out + i, &w, 4);
  }
}

template <typename Op>
std::uint32_t bytesOfWord(std::uint32_t x, std::uint32_t y, Op op) {
  std::uint32_t out = 0;
  for (int s = 0; s < 32; s += 8) out |= (static_cast<std::uint32_t>(op(x >> s, y >> s)) & 0xFFu) << s;
  return out;
}

const Combination combinations[] = {
    {"xor",
     [](const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* out) {
       byteWise(a, b, out, [](unsigned x, unsigned y) { return x ^ y; });
     },
     [](std::uint32_t c, std::uint32_t w) { return c ^ w; }},
    {"byte sum",
     [](const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* out) {
       byteWise(a, b, out, [](unsigned x, unsigned y) { return x + y; });
     },
     [](std::uint32_t c, std::uint32_t w) {
       return bytesOfWord(c, w, [](std::uint32_t x, std::uint32_t y) { return x - y; });
     }},
    {"byte difference",
     [](const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* out) {
       byteWise(a, b, out, [](unsigned x, unsigned y) { return x - y; });
     },
     [](std::uint32_t c, std::uint32_t w) {
       return bytesOfWord(w, c, [](std::uint32_t x, std::uint32_t y) { return x - y; });
     }},
    {"word sum",
     [](const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* out) {
       wordWise(a, b, out, [](std::uint32_t x, std::uint32_t y) { return x + y; });
     },
     [](std::uint32_t c, std::uint32_t w) { return c - w; }},
    {"word difference",
     [](const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* out) {
       wordWise(a, b, out, [](std::uint32_t x, std::uint32_t y) { return x - y; });
     },
     [](std::uint32_t c, std::uint32_t w) { return w - c; }},
};

// Every ordered pair of windows (first, second) whose combination is a form of the key: for
// each first window and each first word a form can have, only the windows that start with the
// matching partner word are tried.
std::vector<Finding> findPair(const std::vector<std::uint8_t>& file, const Key& key,
                              const Combination& combination) {
  const FormSet forms(key);
  const std::vector<std::uint32_t> firstWords = forms.firstWords();
  const WordIndex index(file);
  std::vector<Finding> found;
  std::uint8_t combined[16];
  for (std::size_t i = 0; i < windowCount(file) && found.size() < enough; ++i) {
    const std::uint8_t* first = file.data() + i;
    const std::uint32_t w = loadWord(first);
    for (std::uint32_t c : firstWords) {
      index.forEach(combination.partner(c, w), [&](std::size_t j) {
        combination.combine(first, file.data() + j, combined);
        if (forms.contains(combined)) found.push_back({combination.name, i, j});
        return found.size() < enough;
      });
    }
  }
  return found;
}

// The earlier releases' scheme (EarlierShare): the first two shares within a few hundred bytes of each other, in
// either order, and the third anywhere. Every offset is read as a share the way the library
// reads one, the shares are indexed by value, and for each pair of nearby offsets the third
// share their sum needs is looked up.
std::vector<Finding> findShares(const std::vector<std::uint8_t>& file, const Key& key) {
  std::vector<Finding> found;
  constexpr std::size_t record = sizeof(EarlierShare);
  if (file.size() < record) return found;
  const std::size_t count = file.size() - record + 1;
  std::vector<std::uint8_t> shares(16 * count);
  for (std::size_t i = 0; i < count; ++i) {
    EarlierShare share;
    std::memcpy(&share, file.data() + i, record);
    for (unsigned b = 0; b < 16; ++b) {
      shares[16 * i + b] = share.bytes[earlierSharePlace(share, b)];
    }
  }
  const ValueIndex index(shares, count);
  std::uint8_t third[16];
  for (std::size_t i = 0; i < count && found.size() < enough; ++i) {
    for (std::size_t j = i + record; j < count && j <= i + record + sharesApart; ++j) {
      for (int b = 0; b < 16; ++b) {
        third[b] = static_cast<std::uint8_t>(
            static_cast<std::uint8_t>(shares[16 * i + b] + shares[16 * j + b]) ^ key[b]);
      }
      index.forEach(third, [&](std::size_t k) {
        found.push_back({"shares", i, k});
        return found.size() < enough;
      });
    }
  }
  return found;
}

}  // namespace

std::vector<Key> keyForms(const Key& key) {
  std::vector<Key> forms;
  int order[4] = {0, 1, 2, 3};
  do {
    for (bool swapped : {false, true}) {
      Key form;
      for (int i = 0; i < 4; ++i) {
        std::uint32_t w = loadWord(key.data() + 4 * order[i]);
        if (swapped) w = byteSwapped(w);
        std::memcpy(form.data() + 4 * i, &w, 4);
      }
      forms.push_back(form);
    }
  } while (std::next_permutation(order, order + 4));
  return forms;
}

const std::vector<Search>& searches() {
  static const std::vector<Search> all = {
      {"window", "one window: the key, its words in any order, each as stored or byte-swapped",
       findWindow},
      {"byte order", "one window: the key's 16 bytes in any order (sliding histogram)",
       findByteOrder},
      {"xor", "two windows, XOR: any form of the key",
       [](const std::vector<std::uint8_t>& f, const Key& k) { return findPair(f, k, combinations[0]); }},
      {"byte sum", "two windows, sum of each byte: any form of the key",
       [](const std::vector<std::uint8_t>& f, const Key& k) { return findPair(f, k, combinations[1]); }},
      {"byte difference", "two windows, difference of each byte: any form of the key",
       [](const std::vector<std::uint8_t>& f, const Key& k) { return findPair(f, k, combinations[2]); }},
      {"word sum", "two windows, sum of each 32-bit word: any form of the key",
       [](const std::vector<std::uint8_t>& f, const Key& k) { return findPair(f, k, combinations[3]); }},
      {"word difference", "two windows, difference of each 32-bit word: any form of the key",
       [](const std::vector<std::uint8_t>& f, const Key& k) { return findPair(f, k, combinations[4]); }},
      {"shares", "the earlier releases' shares: two within 256 bytes of each other, the third anywhere", findShares},
  };
  return all;
}

}  // namespace key_search
