// The table of operation kinds (korvante/op_kinds.h) against what the docs
// and the JSON Schema say of them: a kind added to one and not the others
// fails here.
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "korvante/op_kinds.h"

namespace {

std::string source_file(const std::string &name) {
    std::ifstream in(std::string(TURRETPOST_SOURCE_DIR) + "/" + name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A kind's keys as the docs' table shows them: "**`x`**" required, "`x`".
struct DocRow {
    std::string hook;
    std::set<std::string> required, optional;
};

}  // namespace

TEST(OpKinds, TheDocsKeyTableHasEveryKindWithItsKeysAndHook) {
    const std::string md = source_file("docs/job-file.md");
    const std::regex row(R"(\n\| `([a-z_]+)` \| ([^|]*) \| `(pp_[a-z_]+)` \|)");
    std::map<std::string, DocRow> rows;
    for (std::sregex_iterator it(md.begin(), md.end(), row), end; it != end; ++it) {
        DocRow r;
        r.hook = (*it)[3];
        const std::string keys = (*it)[2];
        const std::regex key(R"((\*\*)?`([a-z_]+)`)");
        for (std::sregex_iterator k(keys.begin(), keys.end(), key), e; k != e; ++k)
            ((*k)[1].matched ? r.required : r.optional).insert((*k)[2]);
        rows[(*it)[1]] = r;
    }
    EXPECT_EQ(rows.size(), korvante::op_kinds::count);
    for (const korvante::op_kinds::Kind &k : korvante::op_kinds::kinds) {
        const std::string name(k.name);
        ASSERT_TRUE(rows.count(name)) << name << " has no row in docs/job-file.md";
        const DocRow &r = rows[name];
        EXPECT_EQ(r.hook, k.hook) << name;
        std::set<std::string> required, optional;
        for (const korvante::op_kinds::KeySpec &spec : korvante::op_kinds::keys_of(k.op)) {
            // A key's old name ("step/length") stands in the docs beside it.
            if (spec.has_old_name) optional.emplace(korvante::op_kinds::name(spec.old_name));
            (spec.required ? required : optional).emplace(korvante::op_kinds::name(spec.key));
        }
        EXPECT_EQ(r.required, required) << name;
        // The docs may name a key's values in backticks (`true`): only keys count.
        for (const std::string &key : optional) EXPECT_TRUE(r.optional.count(key)) << name << ": " << key;
    }
}

TEST(OpKinds, TheSchemaListsEveryKindInTheOrderOfTheTable) {
    const nlohmann::json schema = nlohmann::json::parse(source_file("docs/job-file.schema.json"));
    std::vector<std::string> names;
    for (const korvante::op_kinds::Kind &k : korvante::op_kinds::kinds) names.emplace_back(k.name);
    EXPECT_EQ(schema.at("$defs").at("operation").at("properties").at("op").at("enum").get<std::vector<std::string>>(),
              names);
    std::vector<std::string> in_subprogram;
    for (const korvante::op_kinds::Kind &k : korvante::op_kinds::kinds)
        if (k.in_subprogram) in_subprogram.emplace_back(k.name);
    const auto sub = schema.at("$defs").at("subprogram_operation").at("properties").at("op").at("enum")
                         .get<std::vector<std::string>>();
    EXPECT_EQ(std::set<std::string>(sub.begin(), sub.end()),
              std::set<std::string>(in_subprogram.begin(), in_subprogram.end()));
}

// Each kind's keys, as its row writes them ("*key/old:holds"), are keys of
// the list of keys with a kind of value the reader knows (one that is not
// would never be read), each key of the list is taken by some kind, and the
// sets of keys taken and needed are the row's.
TEST(OpKinds, EveryRowsKeysAreInTheListOfKeysAndItsSets) {
    using namespace korvante::op_kinds;
    KeySet taken_by_some = 0;
    for (const Kind &k : kinds) {
        SCOPED_TRACE(std::string(k.name));
        KeySet taken = bit(Key::op) | bit(Key::comment), needed = bit(Key::op);
        std::istringstream row{std::string(k.keys)};
        std::size_t written = 0;
        for (std::string key; row >> key; ++written) {
            const bool required = key[0] == '*';
            if (required) key.erase(0, 1);
            const std::size_t colon = key.find(':');
            ASSERT_NE(colon, std::string::npos) << key << ": what it holds";
            key.resize(colon);
            const std::size_t old = key.find('/');
            Key id{};
            if (old != std::string::npos) {
                ASSERT_TRUE(key_of(key.substr(old + 1), &id)) << key;
                taken |= bit(id);
                key.resize(old);
            }
            ASSERT_TRUE(key_of(key, &id)) << key;
            EXPECT_EQ(name(id), key);
            taken |= bit(id);
            if (required) needed |= bit(id);
        }
        EXPECT_EQ(keys_of(k.op).count, written) << "a key whose kind of value is unknown";
        EXPECT_EQ(keys_taken(k.op), taken);
        EXPECT_EQ(keys_needed(k.op), needed);
        taken_by_some |= taken;
    }
    EXPECT_EQ(taken_by_some, (KeySet(1) << key_count) - 1);
    // Near misses of a key are none.
    Key id{};
    for (const char *text : {"", "X", "tools", "centr", "centre ", "ops", "start_angl", "Op"})
        EXPECT_FALSE(key_of(text, &id)) << text;
}
