// tovra-document: writes the assembled document to standard output, made by
// the same code the app loads it with. With --page FILE the page text is taken
// from FILE instead (the shim's tests use a small page of their own).
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "document.hpp"

int main(int argc, char** argv) {
  std::string doc;
  if (argc == 3 && std::strcmp(argv[1], "--page") == 0) {
    std::ifstream in(argv[2], std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "cannot read %s\n", argv[2]);
      return 1;
    }
    std::stringstream page;
    page << in.rdbuf();
    doc = tovra::assembleDocument(tovra::embedded::head(), tovra::embedded::shim(), page.str());
  } else if (argc == 1) {
    doc = tovra::builtDocument();
  } else {
    std::fprintf(stderr, "usage: tovra-document [--page FILE]\n");
    return 2;
  }
  std::fwrite(doc.data(), 1, doc.size(), stdout);
  return 0;
}
