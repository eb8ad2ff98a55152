#include "bridge.hpp"

#include <cstdio>
#include <limits>

#include "page_scripts.hpp"

namespace tovra {
namespace {

using nlohmann::json;

const char* kindName(const json& v) {
  switch (v.type()) {
    case json::value_t::string: return "string";
    case json::value_t::boolean: return "boolean";
    case json::value_t::array: return "array";
    case json::value_t::object: return "object";
    case json::value_t::null: return "null";
    default: return "number";
  }
}

// An integer in the signed 64-bit range, or an error text naming what it was.
std::variant<std::int64_t, std::string> toInteger(const json& v, const char* what) {
  if (v.is_number_integer() && !v.is_number_unsigned()) return v.get<std::int64_t>();
  if (v.is_number_unsigned()) {
    if (v.get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
      return static_cast<std::int64_t>(v.get<std::uint64_t>());
    return std::string("cannot decode number ") + v.dump() + " into " + what + ": out of range";
  }
  if (v.is_number_float()) return std::string("cannot decode number ") + v.dump() + " into " + what;
  return std::string("cannot decode ") + kindName(v) + " into " + what;
}

}  // namespace

std::variant<Decoded, std::string> decodeRequest(std::string_view text) {
  json doc;
  try {
    doc = json::parse(text);
  } catch (const json::exception& e) {
    return std::string(e.what());
  }
  if (!doc.is_object()) return std::string("cannot decode ") + kindName(doc) + " into request";
  Decoded req;
  if (auto it = doc.find("id"); it != doc.end() && !it->is_null()) {
    auto id = toInteger(*it, "integer id");
    if (auto* err = std::get_if<std::string>(&id)) return *err;
    req.id = std::get<std::int64_t>(id);
  }
  if (auto it = doc.find("method"); it != doc.end() && !it->is_null()) {
    if (!it->is_string()) return std::string("cannot decode ") + kindName(*it) + " into string method";
    req.method = it->get<std::string>();
  }
  if (auto it = doc.find("params"); it != doc.end() && !it->is_null()) {
    if (!it->is_array()) return std::string("cannot decode ") + kindName(*it) + " into array params";
    req.params.assign(it->begin(), it->end());
  }
  return req;
}

std::variant<json, std::string> shapeResults(const Results& results) {
  switch (results.size()) {
    case 0:
      return json(nullptr);
    case 1: {
      const Result& r = results[0];
      if (!r.isError) return r.value;
      if (r.error) return *r.error;
      return json(nullptr);
    }
    case 2: {
      if (!results[1].isError) return std::string("second return value must be an error");
      if (results[1].error) return *results[1].error;
      return results[0].value;
    }
    default:
      return std::string("unexpected number of return values");
  }
}

Bridge::Bridge(Shell& shell) : shell_(shell) {
  shell_.onMessage = [this](std::string_view text) { handleMessage(text); };
  shell_.onWake = [this] { drain(); };
}

std::optional<std::string> Bridge::bind(const std::string& name, Native native) {
  if (!native.fn) return "only functions can be bound";
  if (native.resultCount > 2) return "function may only return a value or a value+error";
  std::lock_guard lock(mu_);
  natives_.insert_or_assign(name, std::move(native));
  return std::nullopt;
}

std::optional<std::string> Bridge::reply(std::string_view text) {
  auto decoded = decodeRequest(text);
  if (auto* err = std::get_if<std::string>(&decoded)) {
    std::fprintf(stderr, "invalid RPC message: %s\n", err->c_str());
    return std::nullopt;
  }
  Decoded& req = std::get<Decoded>(decoded);

  Native native;
  {
    std::lock_guard lock(mu_);
    auto it = natives_.find(req.method);
    if (it == natives_.end()) return resolveScript(req.id, nullptr);
    native = it->second;
  }
  if (req.params.size() != native.params.size()) return rejectScript(req.id, "function arguments mismatch");

  std::vector<Arg> args;
  args.reserve(req.params.size());
  for (std::size_t i = 0; i < req.params.size(); ++i) {
    const json& p = req.params[i];
    if (native.params[i] == ParamKind::Text) {
      if (p.is_null()) {
        args.emplace_back(std::string());
      } else if (p.is_string()) {
        args.emplace_back(p.get<std::string>());
      } else {
        return rejectScript(req.id, std::string("cannot decode ") + kindName(p) + " into text argument");
      }
    } else {
      if (p.is_null()) {
        args.emplace_back(std::int64_t{0});
        continue;
      }
      auto n = toInteger(p, "integer argument");
      if (auto* err = std::get_if<std::string>(&n)) return rejectScript(req.id, *err);
      args.emplace_back(std::get<std::int64_t>(n));
    }
  }

  auto shaped = shapeResults(native.fn(args));
  if (auto* err = std::get_if<std::string>(&shaped)) return rejectScript(req.id, *err);
  return resolveScript(req.id, std::get<json>(shaped));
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
