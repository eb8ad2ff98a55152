/*
 * Joins the embedded pieces into one HTML text, closing the script element that the head opens.
 */
#include "document.hpp"

namespace tovra {

std::string assembleDocument(std::string_view head, std::string_view shim, std::string_view page) {
  std::string doc;
  // The spare 32 bytes cover the 23 of both closing literals.
  doc.reserve(head.size() + shim.size() + page.size() + 32);
  doc += head;
  doc += shim;
  doc += "</script>";
  doc += page;
  doc += "</body></html>";
  return doc;
}

std::string builtDocument() { return assembleDocument(embedded::head(), embedded::shim(), embedded::page()); }

}  // namespace tovra
