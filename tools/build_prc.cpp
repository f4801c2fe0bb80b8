// build-prc, the PalmOS database builder the compiler starts:
//   build-prc <output.prc> <name> <creator id> <file>...
// writes a PalmOS resource database (PRC) of type "appl" with one resource per file. A file
// named TTTTnnnn.bin (a four-character type, a four-digit hexadecimal id) becomes that resource,
// as a resource compiler names its outputs; any other file is a code resource "armc", numbered
// from 0 in order. Numbers are big-endian, as PalmOS reads them.
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr size_t name_size = 32;   // with its terminating zero
constexpr size_t header_size = 78;
constexpr size_t entry_size = 10;  // type, id, offset
constexpr size_t gap_size = 2;     // after the resource list
constexpr uint16_t attr_resource_db = 0x0001;
constexpr uint32_t seconds_1904_to_1970 = 2082844800u;

struct Resource {
    std::string type;
    uint16_t id = 0;
    std::vector<char> data;
};

void put16(std::string& out, uint32_t v) {
    out += static_cast<char>((v >> 8) & 0xff);
    out += static_cast<char>(v & 0xff);
}

void put32(std::string& out, uint32_t v) {
    put16(out, v >> 16);
    put16(out, v & 0xffff);
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

/// Type and id from a name TTTTnnnn.bin; false for any other name.
bool resource_name(const std::string& path, std::string& type, uint16_t& id) {
    const size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.size() != 12 || name.compare(8, 4, ".bin") != 0) return false;
    uint32_t value = 0;
    for (size_t i = 4; i < 8; ++i) {
        const int d = hex_digit(name[i]);
        if (d < 0) return false;
        value = value * 16 + static_cast<uint32_t>(d);
    }
    type = name.substr(0, 4);
    id = static_cast<uint16_t>(value);
    return true;
}

bool printable_id(const std::string& s) {
    if (s.size() != 4) return false;
    for (char c : s)
        if (c < 0x20 || c > 0x7e) return false;
    return true;
}

int fail(const std::string& text) {
    std::fprintf(stderr, "build-prc: %s\n", text.c_str());
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 5) return fail("usage: build-prc <output.prc> <name> <creator id> <file>...");
    const std::string output = argv[1];
    const std::string db_name = argv[2];
    const std::string creator = argv[3];
    if (db_name.empty() || db_name.size() >= name_size)
        return fail("the database name must have 1 to 31 characters");
    if (!printable_id(creator)) return fail("the creator id must be four printable characters");

    std::vector<Resource> resources;
    uint16_t next_code_id = 0;
    for (int i = 4; i < argc; ++i) {
        Resource r;
        if (!resource_name(argv[i], r.type, r.id)) {
            r.type = "armc";
            r.id = next_code_id++;
        }
        std::ifstream in(argv[i], std::ios::binary);
        if (!in) return fail(std::string("cannot read ") + argv[i]);
        r.data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (in.bad()) return fail(std::string("cannot read ") + argv[i]);
        resources.push_back(std::move(r));
    }
    if (resources.size() > 0xffff) return fail("too many resources");

    const uint32_t now = static_cast<uint32_t>(std::time(nullptr)) + seconds_1904_to_1970;
    std::string out;
    out += db_name;
    out.append(name_size - db_name.size(), '\0');
    put16(out, attr_resource_db);
    put16(out, 1); // version
    put32(out, now); // creation
    put32(out, now); // modification
    put32(out, 0);   // last backup
    put32(out, 0);   // modification number
    put32(out, 0);   // application info
    put32(out, 0);   // sort info
    out += "appl";
    out += creator;
    put32(out, 0); // unique id seed
    put32(out, 0); // next record list
    put16(out, static_cast<uint32_t>(resources.size()));
    uint64_t offset = header_size + entry_size * resources.size() + gap_size;
    for (const Resource& r : resources) {
        if (offset > 0xffffffffu) return fail("the database would exceed 4 GiB");
        out += r.type;
        put16(out, r.id);
        put32(out, static_cast<uint32_t>(offset));
        offset += r.data.size();
    }
    out.append(gap_size, '\0');
    for (const Resource& r : resources)
        out.append(r.data.begin(), r.data.end());

    // Written under a name of its own and renamed when complete: no half database is left.
    const std::string temporary = output + ".part";
    {
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        file.write(out.data(), static_cast<std::streamsize>(out.size()));
        file.close();
        if (!file) {
            std::remove(temporary.c_str());
            return fail("cannot write " + output);
        }
    }
    if (std::rename(temporary.c_str(), output.c_str()) != 0) {
        std::remove(temporary.c_str());
        return fail("cannot write " + output);
    }
    return 0;
}
