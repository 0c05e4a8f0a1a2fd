// The page checker of the index tests (see mdx_checker.h).
#include "tests/index_maint/mdx_checker.h"

#include <gtest/gtest.h>

#include <cstring>
#include <algorithm>
#include <set>

#include "engine/index/mdx_format.h"
#include "tests/support/test_support.h"

namespace mdxcheck {

namespace mdx = morvane::mdx;

namespace {

// Holds the state for walking one tag's tree: Previous carries the last leaf key across leaf
// pages, so order is checked across page boundaries. LeafDepth is set by the first leaf reached.
struct Walker {
  const testsupport::Bytes& File;
  std::set<uint32_t>& Used;     // pages of every tag seen so far
  TagContents& Tag;
  mdx::KeyCompare Compare;
  size_t KeyLength = 0, ItemLength = 0, MaxKeys = 0;
  int LeafDepth = -1;
  bool HavePrevious = false;
  std::string Previous;

  const uint8_t* Page(uint32_t Block) {
    const size_t at = size_t{Block} * mdx::kBlockSize;
    // A page covers kPageSize bytes starting at Block * kBlockSize, so the whole page must fit in
    // the file. Blocks below 4 and odd blocks are refused.
    if (Block < 4 || Block % 2 != 0 || at + mdx::kPageSize > File.size()) {
      ADD_FAILURE() << Tag.Name << ": page number " << Block << " outside the file";
      return nullptr;
    }
    // Used is shared by every tag, so reaching a page a second time fails: a child shared within
    // one tree, a loop, or a page claimed by two tags.
    if (!Used.insert(Block).second) {
      ADD_FAILURE() << Tag.Name << ": page " << Block << " is used twice";
      return nullptr;
    }
    return File.data() + at;
  }

  // Walks page Block at Depth; Greatest receives the greatest key under it. False on a failure.
  bool Walk(uint32_t Block, int Depth, std::string& Greatest) {
    // Bounds the recursion even when pointers lead ever deeper.
    if (Depth > 32) {
      ADD_FAILURE() << Tag.Name << ": tree deeper than 32 levels";
      return false;
    }
    const uint8_t* page = Page(Block);
    if (page == nullptr) return false;
    const mdx::PageView view{page, ItemLength};
    const size_t n = view.Count();
    // n is read before the validity check only so that the message can report it.
    if (!mdx::PageCountValid(page, ItemLength, MaxKeys)) {
      ADD_FAILURE() << Tag.Name << ": page " << Block << " holds " << n << " items, at most " << MaxKeys;
      return false;
    }
    if (view.IsLeaf()) {
      // The first leaf fixes the depth that every later leaf must match.
      if (LeafDepth < 0) LeafDepth = Depth;
      EXPECT_EQ(Depth, LeafDepth) << Tag.Name << ": leaf " << Block << " at another depth";
      // Only the root, at depth 0, may be an empty leaf, as in a tag with no keys.
      if (n == 0 && Depth != 0) ADD_FAILURE() << Tag.Name << ": empty leaf " << Block << " below the root";
      for (size_t i = 0; i < n; ++i) {
        std::string key(reinterpret_cast<const char*>(view.Key(i)), KeyLength);
        if (HavePrevious) {
          // Compare applies the tag's kind and direction. A result above zero means the keys are
          // out of order; for unique tags, equal neighbours are also refused.
          const int c = Compare(reinterpret_cast<const uint8_t*>(Previous.data()), view.Key(i), KeyLength);
          if (c > 0 || (Tag.Unique && c == 0)) {
            ADD_FAILURE() << Tag.Name << ": key out of order in leaf " << Block << " item " << i;
            return false;
          }
        }
        Previous = key;
        HavePrevious = true;
        Tag.Items.emplace_back(key, view.Pointer(i));
      }
      // An empty leaf reports an empty string as its greatest key.
      Greatest = n > 0 ? Previous : std::string();
      return true;
    }
    // A branch with n keys has n + 1 children: Pointer(i) for i < n and Trailing() last. For
    // example, n = 2 walks three children.
    for (size_t i = 0; i <= n; ++i) {
      std::string below;
      if (!Walk(i < n ? view.Pointer(i) : view.Trailing(), Depth + 1, below)) return false;
      // Key i must equal the greatest key found under child i. The trailing child has no key to
      // match.
      if (i < n && below != std::string(reinterpret_cast<const char*>(view.Key(i)), KeyLength)) {
        ADD_FAILURE() << Tag.Name << ": branch " << Block << " item " << i
                      << " is not the greatest key under its child";
        return false;
      }
      // After the loop this holds the trailing child's greatest key, which becomes the branch's
      // own.
      Greatest = below;
    }
    return true;
  }
};

}  // namespace

std::vector<TagContents> CheckIndexFile(const std::string& Path) {
  const testsupport::Bytes file = testsupport::ReadFileBytes(Path);
  std::vector<TagContents> tags;
  if (file.size() < mdx::kMinFileSize) {
    ADD_FAILURE() << Path << ": too short for an index file (" << file.size() << " bytes)";
    return tags;
  }
  EXPECT_EQ(file.size() % mdx::kPageSize, 0u) << Path << ": not a whole number of pages";
  // Tags are numbered from 1, and their count is one byte of the header.
  const int count = file[mdx::kHdrTagCount];
  std::set<uint32_t> used;
  for (int k = 1; k <= count; ++k) {
    const uint8_t* entry = mdx::TagEntry(file.data(), k);
    const uint32_t header = mdx::Get32(entry + mdx::kTagHeaderBlock);
    const size_t at = size_t{header} * mdx::kBlockSize;
    // Header pages go into the same set as tree pages, so a tree page that reuses any header page
    // fails in Page.
    if (at + mdx::kPageSize > file.size() || !used.insert(header).second) {
      ADD_FAILURE() << Path << ": tag " << k << " header page " << header << " outside or shared";
      continue;
    }
    const uint8_t* anchor = file.data() + at;
    TagContents& tag = tags.emplace_back();
    tag.Name = mdx::TagNameOf(file.data(), k);
    tag.Unique = anchor[mdx::kAncUnique] != 0;
    tag.ForSeen = anchor[mdx::kAncForSeen] != 0;
    tag.Root = mdx::Get32(anchor + mdx::kAncRoot);
    // The aggregate initialiser follows the field order: File, Used, Tag, Compare, KeyLength,
    // ItemLength, MaxKeys, LeafDepth, HavePrevious, Previous.
    Walker w{file, used, tag, {}, mdx::Get16(anchor + mdx::kAncKeyLength), mdx::Get16(anchor + mdx::kAncItemLength),
             mdx::Get16(anchor + mdx::kAncMaxKeys), -1, false, {}};
    EXPECT_EQ(w.ItemLength, mdx::ItemLength(w.KeyLength)) << tag.Name;
    EXPECT_EQ(w.MaxKeys, mdx::MaxKeysPerPage(w.ItemLength)) << tag.Name;
    const char type = static_cast<char>(anchor[mdx::kAncKeyType]);
    // 'N' selects decimal keys, 'D' selects double keys, and any other type compares as text.
    w.Compare.Kind = type == 'N' ? mdx::KeyKind::Decimal : type == 'D' ? mdx::KeyKind::Double : mdx::KeyKind::Text;
    w.Compare.Descending = (anchor[mdx::kAncFormat] & mdx::kFormatDescending) != 0;
    std::string greatest;
    // The result is ignored because failures are already recorded. Depth stays -1 when no leaf is
    // reached.
    w.Walk(tag.Root, 0, greatest);
    tag.Depth = w.LeafDepth;
  }
  return tags;
}

std::vector<std::string> KeysOf(const TagContents& Tag) {
  std::vector<std::string> keys;
  for (const auto& item : Tag.Items) keys.push_back(item.first);
  return keys;
}

// Tags are paired by position in the file, not by name.
void ExpectSameAsFresh(const std::string& Path, const std::string& Fresh, const std::string& Where) {
  const std::vector<TagContents> tags = CheckIndexFile(Path);
  const std::vector<TagContents> fresh = CheckIndexFile(Fresh);
  ASSERT_EQ(tags.size(), fresh.size()) << Where << ": the number of tags";
  for (size_t i = 0; i < tags.size(); ++i) {
    SCOPED_TRACE(Where + " tag " + tags[i].Name);
    EXPECT_EQ(tags[i].Name, fresh[i].Name);
    EXPECT_EQ(KeysOf(tags[i]), KeysOf(fresh[i]));
    // A unique tag compares keys only, since the record it keeps may differ.
    if (tags[i].Unique) continue;
    auto mine = tags[i].Items;
    auto theirs = fresh[i].Items;
    // Sorting the pairs lets records under equal keys match in any order. For example, C1 with
    // records 3 and 1 matches C1 with 1 and 3.
    std::sort(mine.begin(), mine.end());
    std::sort(theirs.begin(), theirs.end());
    EXPECT_TRUE(mine == theirs) << "records under their keys differ";
  }
}

}  // namespace mdxcheck
