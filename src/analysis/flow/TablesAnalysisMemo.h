#pragma once
// What one table-aware visitor has already looked up in the tables: the
// function a name calls and the properties and methods a name reaches on a
// receiver's classes. A walk meets the same names again and again (every use of
// $this->x, every loop's second visit, a second pass), and the tables, the
// routine and the class graph the answers come from stay the same while the
// visitor lives, so each is looked up once. Only the look-ups are kept: the
// types and checks that follow run at every use.
#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "analysis/flow/PhpMemberResolution.h"
#include "text/Names.h"

namespace Quillon::PHP::ControlFlow::Analysis::Visitors {

struct TablesAnalysisMemo {
  using Resolution = Helpers::PhpMemberResolution;

  // ---- functions: the name as written (resolved, with its global fallback) ----
  struct FunctionKey {
    Syntax::QualifiedName Resolved;
    std::optional<Syntax::QualifiedName> Fallback;
    bool operator==(const FunctionKey& other) const {
      if (!Resolved.Equals(other.Resolved) || Fallback.has_value() != other.Fallback.has_value()) return false;
      return !Fallback || Fallback->Equals(*other.Fallback);
    }
  };
  struct FunctionKeyHash {
    size_t operator()(const FunctionKey& key) const noexcept { return Syntax::QualifiedName::Hash{}(key.Resolved); }
  };
  struct FoundFunction {
    std::shared_ptr<const PHP::Nodes::Tables::ITableFunction> Function;
    bool InTables = false;
  };
  std::unordered_map<FunctionKey, FoundFunction, FunctionKeyHash> Functions;

  // ---- properties: the name (compared exactly), the receiver's mask, the
  // class reference of a static use and the magic method asked for ----
  struct FieldKey {
    Syntax::Name Name;
    uint64_t Mask = 0;
    const void* StaticReference = nullptr;
    const void* MagicName = nullptr;
    bool operator==(const FieldKey& other) const {
      return Mask == other.Mask && StaticReference == other.StaticReference && MagicName == other.MagicName &&
             Name.Value() == other.Name.Value();
    }
  };
  struct FieldKeyHash {
    size_t operator()(const FieldKey& key) const noexcept {
      size_t h = static_cast<uint32_t>(key.Name.GetHashCode());
      h = h * 0x9E3779B97F4A7C15ull ^ key.Mask;
      h = h * 0x9E3779B97F4A7C15ull ^ reinterpret_cast<uintptr_t>(key.StaticReference);
      return h * 0x9E3779B97F4A7C15ull ^ reinterpret_cast<uintptr_t>(key.MagicName);
    }
  };
  struct FoundFields {
    Resolution::ResultList<PHP::Nodes::Tables::ITableVar> Members;
    Resolution::MemberResolutionResult Result;
  };
  std::unordered_map<FieldKey, FoundFields, FieldKeyHash> Fields;

  // ---- methods: the name, the receiver's mask, the class reference of a
  // static call and what the candidates are sorted by of the arguments (how
  // many are given, or -1 when none can count) ----
  struct MethodKey {
    Syntax::Name Name;
    uint64_t Mask = 0;
    const void* StaticReference = nullptr;
    int32_t Arguments = -1;
    bool operator==(const MethodKey& other) const {
      return Mask == other.Mask && StaticReference == other.StaticReference && Arguments == other.Arguments &&
             Name.Value() == other.Name.Value();
    }
  };
  struct MethodKeyHash {
    size_t operator()(const MethodKey& key) const noexcept {
      size_t h = static_cast<uint32_t>(key.Name.GetHashCode());
      h = h * 0x9E3779B97F4A7C15ull ^ key.Mask;
      h = h * 0x9E3779B97F4A7C15ull ^ reinterpret_cast<uintptr_t>(key.StaticReference);
      return h * 0x9E3779B97F4A7C15ull ^ static_cast<uint32_t>(key.Arguments);
    }
  };
  struct FoundMethods {
    Resolution::ResultList<PHP::Nodes::Tables::ITableFunction> Members;
    Resolution::MemberResolutionResult Result;
  };
  std::unordered_map<MethodKey, FoundMethods, MethodKeyHash> Methods;

  // The set that carries the routines in progress into a callee's analysis,
  // kept between requests instead of made for each.
  std::unique_ptr<std::unordered_set<const Syntax::Ast::LangElement*>> SpareRecursion;
};

}  // namespace Quillon::PHP::ControlFlow::Analysis::Visitors
