// Tests of the library alias and link-order map: first entry wins, alias expansion and a stable
// order by weight.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "infra/linkstrmap.h"

namespace kqc {
namespace {

std::vector<std::string> keys(const TLinkStrMap& m) {
    std::vector<std::string> v;
    for (int32_t i = 0; i < m.count(); ++i)
        v.push_back(m.entry_at(i).key);
    return v;
}

TEST(LinkStrMap, AddingPairs) {
    TLinkStrMap m;
    EXPECT_TRUE(m.add_key_weight_pair("c=5"));
    EXPECT_TRUE(m.add_key_weight_pair("c=1")); // the first entry for a key wins
    EXPECT_EQ(m.entry_at(m.index_of_key("c")).weight, 5);
    for (const char* bad : {"m=", "m", "m=5x", "m=x"})
        EXPECT_FALSE(m.add_key_weight_pair(bad));
    EXPECT_TRUE(m.add_key_weight_pair("neg=-3"));
    EXPECT_EQ(m.entry_at(m.index_of_key("neg")).weight, -3);
    EXPECT_EQ(m.index_of_key("m"), -1);

    EXPECT_TRUE(m.add_key_value_pair("C=gcc,m=x"));
    EXPECT_FALSE(m.add_key_value_pair("novalue"));
    TLinkRec rec = m.entry_at(m.index_of_key("C")); // C and c are different keys
    EXPECT_EQ(rec.value, "gcc,m=x");
    EXPECT_EQ(rec.weight, 1000);
    EXPECT_EQ(keys(m), (std::vector<std::string>{"c", "neg", "C"}));

    m.add_key_list("a,,b", 7);
    EXPECT_EQ(keys(m), (std::vector<std::string>{"c", "neg", "C", "a", "", "b"}));
    EXPECT_EQ(m.entry_at(4).weight, 7);
    EXPECT_THROW(m.entry_at(6), EListError);
}

TEST(LinkStrMap, ExpandWeighAndSortForOneLink) {
    TLinkStrMap aliases, order;
    ASSERT_TRUE(aliases.add_key_value_pair("c=gcc,m"));
    ASSERT_TRUE(order.add_key_weight_pair("m=50"));
    order.add_entry("gcc", "", 15);

    TStringList names;
    for (const char* n : {"x", "c", "y", "z", "x"})
        names.append(n);
    TLinkStrMap libs;
    aliases.expand_names(names, libs);
    EXPECT_TRUE(names.is_empty());
    EXPECT_EQ(keys(libs), (std::vector<std::string>{"x", "gcc", "m", "y", "z"}));
    for (int32_t i = 0; i < libs.count(); ++i)
        EXPECT_EQ(libs.entry_at(i).weight, 1000);

    libs.copy_weights_from(order);
    libs.sort_by_weight();
    // Equal weights keep the order they were given in (an exchange sort would swap x and y).
    EXPECT_EQ(keys(libs), (std::vector<std::string>{"gcc", "m", "x", "y", "z"}));
    EXPECT_EQ(libs.index_of_key("y"), 3); // the key index follows the sort
}

} // namespace
} // namespace kqc
