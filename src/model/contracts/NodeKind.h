#pragma once
// What a semantic-model node stands for. The low bits are the kind proper
// (TypeMask picks them out); the higher bits are modifiers that combine with
// a kind (Method is Function plus IsTypeMember, say). The values travel in
// protocol payloads and symbol caches, so they never change.
#include <cstdint>

namespace Quillon::PHP::Nodes {

enum class NodeKind : int32_t {
  Unknown = 0,
  GlobalVariable = 1,
  LocalVariable = 2,
  ThisVariable = 4,
  // Any of the three variable kinds.
  Variable = 7,
  Function = 8,
  // A class, interface, trait or enum.
  Type = 16,
  Constant = 32,
  Namespace = 64,
  Label = 128,
  Keyword = 256,
  // The kind bits 1, 2, 4, 8, 16, 32, 128 and 256; Namespace (64) is left out
  // on purpose, a namespace node keeps its bit when a kind is compared.
  TypeMask = 447,
  IsTypeMember = 512,
  IsMagicConstant = 1024,
  IsInternal = 2048,
  NamedArgument = 4096,
  Value = 8192,
  IsIgnored = 16384,
  IsPrivate = 32768,
  IsAlias = 65536,
  IsSimpleName = 131072,
  IsTemplateTypeName = 262144,
  Path = 524288,
  TentativeType = 1048576,
  MagicConstant = Constant | IsMagicConstant,
  Method = Function | IsTypeMember,
  Field = LocalVariable | IsTypeMember,
  ClassConstant = Constant | IsTypeMember,
};

constexpr NodeKind operator|(NodeKind a, NodeKind b) {
  return static_cast<NodeKind>(static_cast<int32_t>(a) | static_cast<int32_t>(b));
}
constexpr NodeKind operator&(NodeKind a, NodeKind b) {
  return static_cast<NodeKind>(static_cast<int32_t>(a) & static_cast<int32_t>(b));
}
constexpr NodeKind operator~(NodeKind a) { return static_cast<NodeKind>(~static_cast<int32_t>(a)); }
constexpr NodeKind& operator|=(NodeKind& a, NodeKind b) { return a = a | b; }
constexpr NodeKind& operator&=(NodeKind& a, NodeKind b) { return a = a & b; }
// True when every bit of `flags` is set in `kind`.
constexpr bool HasFlag(NodeKind kind, NodeKind flags) { return (kind & flags) == flags; }
// True when any bit of `flags` is set in `kind`.
constexpr bool HasAnyFlag(NodeKind kind, NodeKind flags) { return static_cast<int32_t>(kind & flags) != 0; }

// The answer of INodePlatform::CheckTargetPlatform. Value 4 is not used.
// Callers that only ask "deprecated?" count Removed, DeprecatedSince and
// Deprecated as yes.
enum class PlatformCheckResult : int32_t {
  // Available and not deprecated in the environment.
  None = 0,
  // Introduced in a later version; the version out-argument is the first that has it.
  NotAvailable = 1,
  // Gone in the environment's version; the version is where availability ends.
  Removed = 2,
  // Deprecated since the version handed out.
  DeprecatedSince = 3,
  // Deprecated by the code itself (attribute or doc tag) or by library data
  // with a message but no version.
  Deprecated = 5,
};

}  // namespace Quillon::PHP::Nodes
