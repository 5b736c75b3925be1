// Actions of functions, parameters, types, classes, interfaces, traits,
// enums, their members and property hooks, closures and arrow functions.
#include "parser/ParserValues.h"

namespace Quillon::PHP::Syntax {

using namespace Ast;

namespace {

// The modifier lists keep, above the 16 flag bits, whether a visibility or a
// set-visibility keyword was written: public is 0 and would not show twice.
constexpr int64_t kVisibilityWritten = 0x10000;
constexpr int64_t kSetVisibilityWritten = 0x20000;

PhpMemberAttributes Attr(int64_t v) { return static_cast<PhpMemberAttributes>(static_cast<uint16_t>(v)); }

}  // namespace

std::span<FormalParam* const> Parser::Params(const SemanticValueType& v, std::vector<FormalParam*>& into) {
  into.clear();
  auto* list = BoxOf<PooledList<LangElement*>>(v);
  if (!list || !*list) return {};
  for (LangElement* p : **list) into.push_back(static_cast<FormalParam*>(p));
  return into;
}

std::vector<LangElement*> Parser::Nodes(int32_t i) {
  auto* list = ListOf<LangElement*>(i);
  if (!list || !*list) return {};
  return std::vector<LangElement*>((*list)->begin(), (*list)->end());
}

LangElement* Parser::MakeLambdaStatic(LangElement* lambda, Span span) {
  if (auto* l = Ast::NodeCast<LambdaFunctionExpr>(lambda)) {
    l->SetIsStatic(true);
    l->ChangeSpan(span);
  }
  return lambda;
}

void Parser::ActionDeclaration(int32_t rule) {
  switch (rule) {
    // ---- classes and the other type declarations
    case 195:
      PushClassContext(MidV(4, 3).String() ? std::u16string_view(*MidV(4, 3).String()) : std::u16string_view(),
                       Ast::NodeCast<TypeRef>(NodeOf(MidV(4, 4))), Attr(MidV(4, 1).Long()));
      break;
    case 196: {
      std::vector<INamedTypeRef*> interfaces = ConvertToNamedTypeRefs(ListOf<LangElement*>(6));
      LangElement* node =
          factory_->Type(CombineSpans(P(1), P(2), P(11)), CombineAll({P(1), P(2), P(3), P(4), P(6)}), IsConditional(),
                         Attr(V(1).Long()), NameAt(3), P(3), {}, ConvertToNamedTypeRef(TypeOf(4)), interfaces,
                         AsNodes(ListOf<LangElement*>(10)), CombineSpans(P(9), P(11)));
      SetNode(node);
      SetDoc(node);
      PopClassContext();
      break;
    }
    case 198:
      Result().SetLong(AddModifier(V(1).Long(), V(2).Long(), P(2)));
      At() = CombineSpans(P(1), P(2));
      SetHasCurrentPosition(At().IsValid());
      break;
    case 199:
      Result().SetLong(0x20);
      break;
    case 200:
      Result().SetLong(0x40);
      break;
    case 201:
      Result().SetLong(4);
      break;
    case 202:
      PushClassContext(MidV(2, 2).String() ? std::u16string_view(*MidV(2, 2).String()) : std::u16string_view(), nullptr,
                       PhpMemberAttributes::Trait);
      break;
    case 203: {
      LangElement* node = factory_->Type(At(), CombineSpans(P(1), P(2)), IsConditional(), PhpMemberAttributes::Trait,
                                         NameAt(2), P(2), {}, nullptr, {}, AsNodes(ListOf<LangElement*>(7)),
                                         CombineSpans(P(6), P(8)));
      SetNode(node);
      SetDoc(node);
      PopClassContext();
      break;
    }
    case 204:
      PushClassContext(MidV(2, 2).String() ? std::u16string_view(*MidV(2, 2).String()) : std::u16string_view(), nullptr,
                       PhpMemberAttributes::Interface);
      break;
    case 205: {
      std::vector<INamedTypeRef*> interfaces = ConvertToNamedTypeRefs(ListOf<LangElement*>(4));
      LangElement* node = factory_->Type(At(), CombineSpans(P(1), P(2), P(4)), IsConditional(),
                                         PhpMemberAttributes::Interface, NameAt(2), P(2), {}, nullptr, interfaces,
                                         AsNodes(ListOf<LangElement*>(8)), CombineSpans(P(7), P(9)));
      SetNode(node);
      SetDoc(node);
      PopClassContext();
      break;
    }
    case 206:
      PushClassContext(MidV(4, 2).String() ? std::u16string_view(*MidV(4, 2).String()) : std::u16string_view(),
                       Ast::NodeCast<TypeRef>(NodeOf(MidV(4, 4))), PhpMemberAttributes::Enum);
      break;
    case 207: {
      std::vector<INamedTypeRef*> interfaces = ConvertToNamedTypeRefs(ListOf<LangElement*>(6));
      LangElement* node = factory_->Type(At(), CombineAll({P(1), P(2), P(3), P(4), P(6)}), IsConditional(),
                                         PhpMemberAttributes::Enum, NameAt(2), P(2), {},
                                         ConvertToNamedTypeRef(TypeOf(4)), interfaces,
                                         AsNodes(ListOf<LangElement*>(10)), CombineSpans(P(9), P(11)));
      SetNode(node);
      SetDoc(node);
      if (auto* backing = TypeOf(3)) {
        if (auto* decl = Ast::NodeCast<TypeDecl>(node)) AstExtensions::SetEnumBackingType(*decl, backing);
      }
      PopClassContext();
      break;
    }
    case 209:
      ResultForOverwrite() = std::move(V(2));
      break;
    case 210: {
      LangElement* node = factory_->EnumCase(At(), Str(2), P(2), N(3));
      SetNode(node);
      SetDocSpan(node);
      break;
    }
    case 212:
      ResultForOverwrite() = std::move(V(2));
      break;
    case 214:
      SetNode(CreateTypeRef(QualifiedNameAt(2), false));
      break;
    case 216:
    case 218:
      ResultForOverwrite() = std::move(V(2));
      break;

    // ---- parameters and types
    case 192:
      Result().SetLong(1);
      break;
    case 194:
      Result().SetLong(4);
      break;
    case 257: {
      // A trailing comma is one empty last parameter; $1 is the result as it stands.
      if (auto* list = ListOf<LangElement*>(1); list && *list && V(2).Bool()) (*list)->push_back(nullptr);
      ResultForOverwrite();
      break;
    }
    case 260:
      ResultForOverwrite() = std::move(V(2));
      if (!Result().Object()) NewListResult<LangElement*>();
      break;
    case 261:
      NewListResult<LangElement*>(N(1));
      break;
    case 262:
      AppendResult<LangElement*>(1, N(3));
      break;
    case 263: {
      LangElement* node = FinalizeAttributes(N(2), ListOf<LangElement*>(1));
      SetNode(node);
      SetDocSpan(node);
      break;
    }
    case 266:
      Result().SetLong(AddModifier(V(1).Long(), V(2).Long(), P(2)) | 0x200);
      At() = CombineSpans(P(1), P(2));
      SetHasCurrentPosition(At().IsValid());
      break;
    case 267:
      Result().SetLong(0 | kVisibilityWritten);
      break;
    case 268:
      Result().SetLong(2 | kVisibilityWritten);
      break;
    case 269:
      Result().SetLong(1 | kVisibilityWritten);
      break;
    case 270:
      Result().SetLong(4);
      break;
    case 271:
      Result().SetLong(0x1000 | kSetVisibilityWritten);
      break;
    case 272:
      Result().SetLong(0x4000 | kSetVisibilityWritten);
      break;
    case 273:
      Result().SetLong(0x2000 | kSetVisibilityWritten);
      break;
    case 274: {
      const VariableNameValue& v = BoxedAt<VariableNameValue>(5);
      auto* hooks = ListOf<LangElement*>(6);
      std::optional<NodeList> hookList;
      if (hooks) hookList = AsNodes(hooks);
      // A parameter written with a property modifier is promoted, whatever the modifier's value.
      int64_t modifiers = V(1).Long();
      LangElement* node = factory_->Parameter(CombineSpans(P(1), P(2), P(3), P(4), P(5)), VariableNameRef(v.NameSpan, v.Name),
                                              TypeOf(2), static_cast<uint8_t>((V(3).Long() & 255) | (V(4).Long() & 255)),
                                              v.Initializer, Attr(modifiers), hookList);
      SetNode(node);
      SetDocSpan(node);
      break;
    }
    case 280:
    case 284:
      SetNode(factory_->NullableTypeReference(At(), N(2)));
      break;
    case 281:
    case 285:
      SetNode(factory_->TypeReference(At(), AsNodes(ListOf<LangElement*>(1))));
      break;
    case 282:
    case 286:
      SetNode(factory_->IntersectionTypeReference(At(), AsNodes(ListOf<LangElement*>(1))));
      break;
    case 288:
      SetNode(factory_->ReservedTypeReference(At(), ReservedTypeRef::ReservedType::Static));
      break;
    case 289:
      SetNode(factory_->PrimitiveTypeReference(At(), PrimitiveTypeRef::PrimitiveType::Array));
      break;
    case 290:
      SetNode(factory_->PrimitiveTypeReference(At(), PrimitiveTypeRef::PrimitiveType::Callable));
      break;
    case 291:
      SetNode(CreateTypeRef(QualifiedNameAt(1), true));
      break;
    case 293:
    case 297:
      SetNode(factory_->IntersectionTypeReference(At(), AsNodes(ListOf<LangElement*>(2))));
      break;
    case 294:
    case 298:
    case 300:
    case 302:
      SetBox<PooledList<LangElement*>>(ParserLists::NewList<LangElement*>(N(1), N(3)));
      break;
    case 295:
    case 299:
    case 301:
    case 303:
      AppendResult<LangElement*>(1, N(3));
      break;
    case 305:
      ResultForOverwrite() = std::move(V(2));
      break;

    // ---- class members
    case 328:
      AppendResult<LangElement*>(1, N(2));
      break;
    case 329:
      NewListResult<LangElement*>();
      break;
    case 330: {
      LangElement* node = factory_->DeclList(At(), Attr(V(1).Long()), AsNodes(ListOf<LangElement*>(3)), TypeOf(2));
      SetNode(node);
      SetDoc(node);
      break;
    }
    case 331: {
      LangElement* node = factory_->DeclList(At(), Attr(V(1).Long()), AsNodes(ListOf<LangElement*>(3)), nullptr);
      SetNode(node);
      SetDoc(node);
      break;
    }
    case 332: {
      LangElement* node = factory_->DeclList(At(), Attr(V(1).Long()), AsNodes(ListOf<LangElement*>(4)), TypeOf(3));
      SetNode(node);
      SetDoc(node);
      break;
    }
    case 333: {
      std::span<FormalParam* const> params = Params(V(7), params_);
      // The basic factory takes the name from the parser's table, as it does
      // a function's, instead of making its text once more.
      LangElement* node =
          basic_ ? basic_->NamedMethod(At(), V(3).Long() == 1, Attr(V(1).Long()), TypeOf(9), NameAt(4), P(4), {},
                                       params, CombineSpans(P(6), P(8)), {}, N(11))
                 : factory_->Method(At(), V(3).Long() == 1, Attr(V(1).Long()), TypeOf(9), P(9), Str(4), P(4), {},
                                    params, CombineSpans(P(6), P(8)), {}, N(11));
      SetNode(node);
      SetDoc(node);
      break;
    }
    case 337:
      SetNode(FinalizeAttributes(N(2), ListOf<LangElement*>(1)));
      break;
    case 338: {
      std::vector<TypeRef*> traits;
      for (LangElement* t : Nodes(2)) traits.push_back(static_cast<TypeRef*>(t));
      LangElement* node = factory_->TraitUse(At(), traits, N(3));
      SetNode(node);
      SetDoc(node);
      break;
    }
    case 339:
      NewListResult<LangElement*>(CreateTypeRef(QualifiedNameAt(1), false));
      break;
    case 340:
      AppendResult<LangElement*>(1, CreateTypeRef(QualifiedNameAt(3), false));
      break;
    case 341:
      SetNode(nullptr);
      break;
    case 342:
      SetNode(factory_->TraitAdaptationBlock(At(), {}));
      break;
    case 343:
      SetNode(factory_->TraitAdaptationBlock(At(), AsNodes(ListOf<LangElement*>(2))));
      break;
    case 344:
      NewListResult<LangElement*>(N(1));
      break;
    case 345:
      AppendResult<LangElement*>(1, N(2));
      break;
    case 348: {
      std::vector<TypeRef*> replaced;
      for (LangElement* t : Nodes(3)) replaced.push_back(static_cast<TypeRef*>(t));
      SetNode(factory_->TraitAdaptationPrecedence(At(), BoxedAt<TraitMemberName>(1), replaced));
      break;
    }
    case 349:
    case 350:
      SetNode(factory_->TraitAdaptationAlias(At(), BoxedAt<TraitMemberName>(1), NameRef(P(3), NameAt(3)), std::nullopt));
      break;
    case 351:
      SetNode(factory_->TraitAdaptationAlias(At(), BoxedAt<TraitMemberName>(1), NameRef(P(4), NameAt(4)), Attr(V(3).Long())));
      break;
    case 352:
      SetNode(factory_->TraitAdaptationAlias(At(), BoxedAt<TraitMemberName>(1), NameRef::Invalid(), Attr(V(3).Long())));
      break;
    case 353:
      SetBox(TraitMemberName{nullptr, NameRef(P(1), NameAt(1))});
      break;
    case 355:
      SetBox(TraitMemberName{CreateTypeRef(QualifiedNameAt(1), false), NameRef(P(3), NameAt(3))});
      break;
    case 356:
      SetNode(nullptr);
      break;
    case 357:
    case 389:
      SetNode(FinalizeBlock(CombineSpans(P(1), P(3)), StatementsAt(2)));
      break;
    case 358:
    case 361:
    case 362:
    case 386: {
      const int64_t modifiers = V(1).Long();
      Result().SetLong(modifiers);
      break;
    }
    case 359:
      Result().SetLong(0);
      break;
    case 363:
      Result().SetLong(AddModifier(V(1).Long(), V(2).Long(), P(2)));
      break;
    case 364:
      Result().SetLong(0 | kVisibilityWritten);
      break;
    case 365:
      Result().SetLong(2 | kVisibilityWritten);
      break;
    case 366:
      Result().SetLong(1 | kVisibilityWritten);
      break;
    case 367:
      Result().SetLong(0x1000 | kSetVisibilityWritten);
      break;
    case 368:
      Result().SetLong(0x4000 | kSetVisibilityWritten);
      break;
    case 369:
      Result().SetLong(0x2000 | kSetVisibilityWritten);
      break;
    case 370:
      Result().SetLong(8);
      break;
    case 371:
      Result().SetLong(0x20);
      break;
    case 372:
      Result().SetLong(0x40);
      break;
    case 373:
      Result().SetLong(4);
      break;
    case 374:
      SetRecord(VariableNameValue{P(1), VariableNameAt(1), N(3)});
      break;
    case 375:
      SetRecord(VariableNameValue{P(1), VariableNameAt(1), nullptr});
      break;
    case 376:
      AppendResult<LangElement*>(1, N(3));
      break;
    case 377:
      NewListResult<LangElement*>(N(1));
      break;
    case 378: {
      const VariableNameValue& v = BoxedAt<VariableNameValue>(1);
      LangElement* node = factory_->FieldDecl(At(), v.Name, v.Initializer);
      SetNode(node);
      SetDocSpan(node);
      break;
    }
    case 379: {
      const VariableNameValue& v = BoxedAt<VariableNameValue>(3);
      LangElement* node = factory_->PropertyDecl(At(), Attr(V(1).Long()), TypeOf(2), VariableNameRef(v.NameSpan, v.Name),
                                                 AsNodes(ListOf<LangElement*>(6)), v.Initializer);
      SetNode(node);
      SetDoc(node);
      break;
    }
    case 380:
      NewListResult<LangElement*>();
      break;
    case 381:
      AppendResult<LangElement*>(1, N(2));
      break;
    case 382:
      AppendResult<LangElement*>(1, FinalizeAttributes(N(3), ListOf<LangElement*>(2)));
      break;
    case 384:
      ResultForOverwrite() = std::move(V(2));
      break;
    case 387: {
      std::optional<std::span<FormalParam* const>> params;
      if (V(5).Object()) params = Params(V(5), params_);
      LangElement* node = factory_->PropertyHook(At(), V(2).Long() == 1, Attr(V(1).Long()), NameAt(3), P(3), params,
                                                 P(5), N(7));
      SetNode(node);
      SetDoc(node);
      break;
    }
    case 388:
      SetNode(nullptr);
      break;
    case 390:
      ResultForOverwrite() = std::move(V(2));
      break;
    case 391:
      AppendResult<LangElement*>(1, N(3));
      break;
    case 392:
      NewListResult<LangElement*>(N(1));
      break;
    case 393: {
      LangElement* node = factory_->ClassConstDecl(At(), VariableNameAt(1), P(1), N(3));
      SetNode(node);
      SetDocSpan(node);
      break;
    }

    // ---- anonymous classes
    case 402:
      PushAnonymousClassContext(Ast::NodeCast<TypeRef>(NodeOf(MidV(4, 4))));
      break;
    case 403: {
      std::vector<INamedTypeRef*> interfaces = ConvertToNamedTypeRefs(ListOf<LangElement*>(6));
      TypeRef* type = factory_->AnonymousTypeReference(
          CombineSpans(P(1), P(2), P(11)), CombineAll({P(1), P(2), P(3), P(4), P(6)}), IsConditional(),
          Attr(V(1).Long()), {}, ConvertToNamedTypeRef(TypeOf(4)), interfaces, AsNodes(ListOf<LangElement*>(10)),
          CombineSpans(P(9), P(11)));
      if (auto* anon = Ast::NodeCast<AnonymousTypeRef>(type)) SetDoc(anon->TypeDeclaration());
      AnonymousClass value;
      value.Type = type;
      value.ArgumentsSpan = P(3);
      if (auto* sig = TryBoxOf<CallSignature>(V(3))) {
        value.Signature = *sig;
      } else if (auto* args = TryBoxOf<PooledList<ActualParam>>(V(3))) {
        value.Arguments = std::move(*args);
      } else if (V(3).Object()) {
        ActualParam single;
        std::span<const ActualParam> one = ArgumentsOf(V(3), single);
        value.Arguments = ParserLists::NewList<ActualParam>();
        value.Arguments->assign(one.begin(), one.end());
      }
      PopClassContext();
      SetBox(std::move(value));
      break;
    }

    // ---- closures
    case 497: {
      std::span<FormalParam* const> params = Params(V(5), params_);
      std::span<FormalParam* const> uses = Params(V(7), uses_);
      LangElement* body = FinalizeBlock(CombineSpans(P(11), P(13)), StatementsAt(12));
      LangElement* node = factory_->Lambda(At(), CombineAll({P(1), P(6), P(7), P(8)}), V(2).Long() == 1, TypeOf(8),
                                           params, CombineSpans(P(4), P(6)), uses, body);
      SetNode(node);
      SetDoc(node);
      break;
    }
    case 498: {
      std::span<FormalParam* const> params = Params(V(4), params_);
      LangElement* node = factory_->ArrowFunc(At(), CombineSpans(P(1), P(5), P(6)), V(2).Long() == 1, TypeOf(6), params,
                                              CombineSpans(P(3), P(5)), N(11));
      SetNode(node);
      SetDoc(node);
      break;
    }
    case 502:
      EnterScope();
      break;
    case 503:
      ExitScope();
      break;
    case 507:
      Result().SetLong(1);
      break;
    case 509:
      if (auto* list = ListOf<LangElement*>(3); list && *list && V(4).Bool()) (*list)->push_back(nullptr);
      ResultForOverwrite() = std::move(V(3));
      break;
    case 510:
      AppendResult<LangElement*>(1, N(3));
      break;
    case 511:
      NewListResult<LangElement*>(N(1));
      break;
    case 512:
    case 513: {
      int32_t i = rule == 512 ? 1 : 2;
      LangElement* node = factory_->Parameter(At(), VariableNameRef(P(i), VariableNameAt(i)), nullptr, rule == 513 ? 1 : 0, nullptr,
                                              PhpMemberAttributes::None, std::nullopt);
      SetNode(node);
      SetDoc(node);
      break;
    }
    default:
      // Also the rules whose value is the empty one (the empty rules of
      // flags, optional parts and lists that may be missing) or $1 as it
      // stands: the engine's own reduction gives the same, without a call.
      UseDefaultAction();
      break;
  }
}

}  // namespace Quillon::PHP::Syntax
