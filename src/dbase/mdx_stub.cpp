// Stand-in for the .mdx module until mdx.cpp exists: keeps the tag list and
// keys in a simple private text form so that the engine can be built and
// tested. Built only when mdx.cpp is absent (see CMakeLists.txt).
#include "dbase/mdx.hpp"

#include <fstream>
#include <sstream>

#include "dbase/dbase.hpp"

namespace tarvel::dbase::detail {

void writeMdx(const std::filesystem::path& path, const std::string&,
              const std::vector<MdxTag>& tags,
              const std::vector<std::vector<MdxEntry>>& entries, CodePage) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) throw DbError("No se puede escribir «" + path.filename().string() + "»");
  out << "STUBMDX\n" << tags.size() << "\n";
  for (std::size_t i = 0; i < tags.size(); ++i) {
    const auto& t = tags[i];
    out << t.name << " " << t.field << " " << t.key.fieldType << " " << t.key.fieldLength << " "
        << t.key.fieldDecimals << " " << (t.key.descending ? 1 : 0) << " "
        << (i < entries.size() ? entries[i].size() : 0) << "\n";
  }
}

MdxContents readMdxBytes(const std::string& bytes, bool) {
  std::istringstream in(bytes);
  std::string magic;
  std::size_t n = 0;
  if (!(in >> magic >> n) || magic != "STUBMDX" || n > 1000) throw DbError("mdx dañado");
  MdxContents c;
  for (std::size_t i = 0; i < n; ++i) {
    MdxTag t;
    int d = 0;
    std::size_t count = 0;
    if (!(in >> t.name >> t.field >> t.key.fieldType >> t.key.fieldLength >> t.key.fieldDecimals >> d >> count))
      throw DbError("mdx dañado");
    t.key.descending = d != 0;
    c.tags.push_back(t);
    c.entries.emplace_back(count > 10000000 ? 0 : count);
  }
  return c;
}

MdxContents readMdx(const std::filesystem::path& path, bool keys) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw DbError("No se puede leer «" + path.filename().string() + "»");
  std::stringstream ss;
  ss << in.rdbuf();
  return readMdxBytes(ss.str(), keys);
}

}  // namespace tarvel::dbase::detail
