#include "bridge.hpp"

#include <cstdio>
#include <limits>

#include "json_text.hpp"
#include "page_scripts.hpp"

namespace tovra {
namespace {

using Json = nlohmann::json;

const char* kindName(const Json& v) {
  switch (v.type()) {
    case Json::value_t::string: return "string";
    case Json::value_t::boolean: return "boolean";
    case Json::value_t::array: return "array";
    case Json::value_t::object: return "object";
    case Json::value_t::null: return "null";
    default: return "number";
  }
}

// The kind of a raw JSON value, from its first character.
const char* kindName(std::string_view raw) {
  std::size_t i = raw.find_first_not_of(" \t\r\n");
  switch (i == std::string_view::npos ? '\0' : raw[i]) {
    case '"': return "string";
    case 't':
    case 'f': return "boolean";
    case '[': return "array";
    case '{': return "object";
    case 'n': return "null";
    default: return "number";
  }
}

bool isNull(std::string_view raw) { return std::string_view(kindName(raw)) == "null"; }

// An integer in the signed 64-bit range, or an error text naming what it was.
Result<std::int64_t> toInteger(const Json& v, const char* what) {
  if (v.is_number_integer() && !v.is_number_unsigned()) return v.get<std::int64_t>();
  if (v.is_number_unsigned()) {
    if (v.get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
      return static_cast<std::int64_t>(v.get<std::uint64_t>());
    return Error{"cannot decode number " + v.dump() + " into " + what + ": out of range"};
  }
  if (v.is_number_float()) return Error{"cannot decode number " + v.dump() + " into " + what};
  return Error{std::string("cannot decode ") + kindName(v) + " into " + what};
}

// Parses one raw member value that is known to be JSON by our own scanner. The
// library parser is stricter about escapes (a lone surrogate such as "\ud800"
// has no text form), so it may still refuse; its reason is the error.
Result<Json> parseRaw(std::string_view raw) {
  try {
    return Json::parse(raw);
  } catch (const Json::exception& e) {
    return Error{e.what()};
  }
}

// A scalar member (id, method): containers are refused by kind without parsing.
Result<Json> parseScalar(std::string_view raw, const char* what) {
  std::string_view kind = kindName(raw);
  if (kind == "array" || kind == "object") return Error{"cannot decode " + std::string(kind) + " into " + what};
  return parseRaw(raw);
}

// The last member of that name, as the library parser would keep it.
const std::string_view* member(const json::Members& members, std::string_view name) {
  const std::string_view* found = nullptr;
  for (const auto& [n, raw] : members)
    if (n == name) found = &raw;
  return found;
}

Result<std::int64_t> idOf(const json::Members& members) {
  const std::string_view* raw = member(members, "id");
  if (!raw || isNull(*raw)) return std::int64_t{0};
  auto v = parseScalar(*raw, "integer id");
  if (!v) return Error{v.error()};
  return toInteger(*v, "integer id");
}

}  // namespace

Result<Request> decodeRequest(std::string_view text) {
  auto members = json::objectMembers(text);
  if (!members) {
    if (!json::isValid(text)) return Error{"cannot decode text into request: not JSON"};
    // A plain null is a request with every member missing.
    if (isNull(text)) return Request{};
    return Error{std::string("cannot decode ") + kindName(text) + " into request"};
  }
  Request req;
  auto id = idOf(*members);
  if (!id) return Error{id.error()};
  req.id = *id;
  if (const std::string_view* raw = member(*members, "method"); raw && !isNull(*raw)) {
    auto method = parseScalar(*raw, "string method");
    if (!method) return Error{method.error()};
    if (!method->is_string()) return Error{std::string("cannot decode ") + kindName(*method) + " into string method"};
    req.method = method->get<std::string>();
  }
  if (const std::string_view* raw = member(*members, "params"); raw && !isNull(*raw)) {
    if (std::string_view(kindName(*raw)) != "array")
      return Error{std::string("cannot decode ") + kindName(*raw) + " into array params"};
    // Deep nesting would make the library's copies and the decoding below recurse.
    if (!json::isValid(*raw, json::kMaxDepth))
      return Error{"params nested deeper than " + std::to_string(json::kMaxDepth) + " levels"};
    auto params = parseRaw(*raw);
    if (!params) return Error{params.error()};
    req.params = std::move(*params);
  }
  return req;
}

std::optional<std::int64_t> requestId(std::string_view text) {
  auto members = json::objectMembers(text);
  if (!members) return std::nullopt;
  auto id = idOf(*members);
  if (!id) return std::nullopt;
  return *id;
}

Bridge::Bridge(Shell& shell) : shell_(shell) { shell_.attach(this); }

Bridge::~Bridge() { shell_.attach(nullptr); }

Result<> Bridge::bind(const std::string& name, Native native) {
  if (!native.fn) return Error{"only functions can be bound"};
  std::lock_guard lock(mu_);
  natives_.insert_or_assign(name, std::move(native));
  return {};
}

Reply Bridge::call(const Request& req) {
  Native native;
  {
    std::lock_guard lock(mu_);
    auto it = natives_.find(req.method);
    if (it == natives_.end()) return Json(nullptr);
    native = it->second;
  }
  if (req.params.size() != native.params.size()) return Error{"function arguments mismatch"};

  Args args;
  args.reserve(req.params.size());
  for (std::size_t i = 0; i < req.params.size(); ++i) {
    const Json& p = req.params[i];
    if (native.params[i] == ParamKind::Text) {
      if (p.is_null()) {
        args.emplace_back(std::string());
      } else if (p.is_string()) {
        args.emplace_back(p.get<std::string>());
      } else {
        return Error{std::string("cannot decode ") + kindName(p) + " into text argument"};
      }
    } else if (p.is_null()) {
      args.emplace_back(std::int64_t{0});
    } else {
      auto n = toInteger(p, "integer argument");
      if (!n) return Error{n.error()};
      args.emplace_back(*n);
    }
  }
  return native.fn(args);
}

std::optional<std::string> Bridge::reply(std::string_view text) {
  // No failure inside a native function (a full disk, memory running out) may
  // end the app or leave the page's call waiting: it becomes a rejection.
  try {
    auto req = decodeRequest(text);
    if (!req) {
      std::fprintf(stderr, "invalid RPC message: %s\n", req.error().c_str());
      if (auto id = requestId(text)) return rejectScript(*id, req.error());
      return std::nullopt;
    }
    Reply r = call(*req);
    if (!r) return rejectScript(req->id, r.error());
    return resolveScript(req->id, *r);
  } catch (const std::exception& e) {
    if (auto id = requestId(text)) return rejectScript(*id, std::string("internal error: ") + e.what());
  } catch (...) {
    if (auto id = requestId(text)) return rejectScript(*id, "internal error");
  }
  return std::nullopt;
}

void Bridge::handleMessage(std::string_view text) {
  auto script = reply(text);
  if (!script) return;
  // Never answered inside the message event: replies go through the queue so
  // they keep their order with download completions.
  dispatch([this, s = std::move(*script)] { shell_.evaluate(s); });
}

void Bridge::dispatch(std::function<void()> work) {
  {
    std::lock_guard lock(mu_);
    queue_.push_back(std::move(work));
  }
  shell_.wake();
}

void Bridge::drain() {
  std::vector<std::function<void()>> batch;
  {
    std::lock_guard lock(mu_);
    batch.swap(queue_);
  }
  for (auto& work : batch) work();
}

}  // namespace tovra
