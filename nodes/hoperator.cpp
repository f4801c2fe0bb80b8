// Operator overloading: the overloadable operator and operand combinations, operator
// declarations, and operator expressions turned into calls.
#include "nodes/hoperator.h"

#include <optional>
#include <utility>

#include "infra/globals.h"
#include "infra/runerror.h"
#include "nodes/hoverload.h"
#include "nodes/nbas.h"
#include "nodes/ncal.h"
#include "nodes/nmat.h"
#include "symbols/defcmp.h"
#include "symbols/defutil.h"
#include "symbols/symdef.h"
#include "symbols/symsym.h"
#include "symbols/symtable.h"

namespace kqc {

namespace {

const Ttok2nodeRec* row_of_token(ttoken op) {
    for (const Ttok2nodeRec& row : operator_table)
        if (row.tok == op) return &row;
    return nullptr;
}

bool is_any_char_array(tdef* def) {
    return is_char_array_type(def) || is_open_char_array_type(def) ||
           is_widechar_array_type(def) || is_open_widechar_array_type(def);
}

/// Types that the built-in string, pointer and character-array rules already combine with.
bool is_string_like(tdef* def) {
    return def->typ == orddef || def->typ == stringdef || def->typ == enumdef ||
           is_pchar_type(def) || is_pwidechar_type(def) || is_any_char_array(def);
}

/// Whether `d` (of node kind `dt`) decides that the operator may be overloaded against `o`;
/// nothing when its kind leaves the decision to the other operand.
std::optional<bool> operand_decides(tnodetype kind, tdef* d, tdef* o, tnodetype ot) {
    switch (d->typ) {
    case recorddef:
    case formaldef:
    case variantdef: return true;
    case procvardef:
        return o->typ != pointerdef && o->typ != procdef && o->typ != procvardef;
    case pointerdef:
        if (o->typ == pointerdef || o->typ == orddef || o->typ == enumdef ||
            o->typ == procvardef || o->typ == classrefdef || is_class_type(o) ||
            is_interface_type(o))
            return false;
        if ((is_pchar_type(d) || is_pwidechar_type(d)) &&
            (o->typ == stringdef || is_pchar_type(o) || is_pwidechar_type(o) ||
             is_char_array_type(o) || is_widechar_array_type(o)))
            return false;
        return true;
    case arraydef:
        if (is_mmx_able_array_type(d) && current_settings.local_switches.contains(cs_mmx))
            return false;
        if (is_vector_type(d)) return false;
        if (is_any_char_array(d) && (is_string_like(o) || ot == niln)) return false;
        if (is_dynamic_array_type(d) && (kind == equaln || kind == unequaln) &&
            (ot == niln || is_dynamic_array_type(o)))
            return false;
        return true;
    case objectdef:
        return !((kind == equaln || kind == unequaln) &&
                 (is_class_type(d) || is_interface_type(d)));
    case stringdef: return !is_string_like(o);
    case abstractdef:
    case orddef:
    case enumdef:
    case floatdef:
    case setdef:
    case classrefdef:
    case procdef:
    case forwarddef:
    case filedef:
    case errordef:
    case undefineddef: return std::nullopt;
    }
    return std::nullopt;
}

/// The operator token of a binary node kind; NOTOKEN when users cannot define it.
ttoken binary_operator_token(tnodetype kind) {
    struct row {
        tnodetype kind;
        ttoken tok;
    };
    static constexpr row rows[] = {
        {addn, _PLUS},     {muln, _STAR},     {subn, _MINUS},    {divn, _OP_DIV},
        {symdifn, _SYMDIF}, {modn, _OP_MOD},  {ltn, _LT},        {lten, _LTE},
        {gtn, _GT},        {gten, _GTE},      {equaln, _EQUAL},  {unequaln, _EQUAL},
        {orn, _OP_OR},     {xorn, _OP_XOR},   {shrn, _OP_SHR},   {shln, _OP_SHL},
        {slashn, _SLASH},  {andn, _OP_AND},   {starstarn, _STARSTAR},
    };
    for (const row& r : rows)
        if (r.kind == kind) return r.tok;
    return NOTOKEN;
}

/// The operator that serves `op` with the operands exchanged.
ttoken mirrored_operator(ttoken op) {
    switch (op) {
    case _GT: return _LT;
    case _LT: return _GT;
    case _GTE: return _LTE;
    case _LTE: return _GTE;
    default: return op;
    }
}

/// No user operator serves the node: error 3082 and an empty statement in its place.
bool operator_not_overloaded(tnode*& p) {
    emit_codegen_message(msgid::parser_e_operatorisnotoverloaded);
    p = tnothingnode::create();
    return true;
}

/// The call of the best operator routine for `params`, or nil after error 3082 (the list is
/// then freed).
tcallnode* call_best_operator(std::unique_ptr<tcallcandidates> candidates, tcallparanode* params) {
    tabstractprocdef* best = nullptr;
    int32_t count = 0;
    if (candidates->count > 0) {
        candidates->rank_candidates();
        count = candidates->choose_best(best);
    }
    if (count == 0) {
        emit_codegen_message(msgid::parser_e_operatorisnotoverloaded);
        delete params;
        return nullptr;
    }
    if (count > 1) {
        emit_codegen_message(msgid::type_e_cantdeterminewhich);
        candidates->list_candidates(false);
    }
    auto* pd = static_cast<tprocdef*>(best);
    count_symbol_use(pd->procsym);
    tcallnode* call = tcallnode::create(params, pd->procsym, nullptr, nullptr, {});
    call->routine_def = pd;
    return call;
}

/// Whether a candidate takes the arguments without converting one to Variant. The system
/// unit's variant operators fit every argument count, so they would always stop the mirrored
/// retry; they count only when an argument already is a variant.
bool has_candidate_without_variant(const tcallcandidates& candidates) {
    if (candidates.allowvariant) return candidates.count > 0;
    for (const candidate_record* c = candidates.candidates; c; c = c->next) {
        bool variant_parameter = false;
        for (int32_t i = 0; c->data->paras && i < c->data->paras->count(); ++i) {
            auto* para = static_cast<tparavarsym*>(c->data->paras->get(i));
            if (para->vardef && para->vardef->typ == variantdef) variant_parameter = true;
        }
        if (!variant_parameter) return true;
    }
    return false;
}

} // namespace

void operator_name_of_node(tnodetype kind, std::string& text) {
    for (const Ttok2nodeRec& row : operator_table)
        if (row.nod == kind) {
            text = std::string(token_rows[row.tok].text);
            return;
        }
    text = "<unknown>";
}

bool is_unary_operator_overloadable(tnodetype kind, tdef* operand) {
    if (kind != subn && kind != unaryminusn && kind != notn) return false;
    return operand->typ != orddef && operand->typ != enumdef && operand->typ != floatdef;
}

bool is_binary_operator_overloadable(tnodetype kind, tdef* ld, tnodetype lt, tdef* rd,
                                     tnodetype rt) {
    if (kind == starstarn) return true;
    if (std::optional<bool> left = operand_decides(kind, ld, rd, rt)) return *left;
    if (std::optional<bool> right = operand_decides(kind, rd, ld, lt)) return *right;
    return false;
}

bool check_operator_header(tprocdef* pd, ttoken op) {
    std::vector<tparavarsym*> params;
    for (int32_t i = 0; pd->paras && i < pd->paras->count(); ++i) {
        auto* para = static_cast<tparavarsym*>(pd->paras->get(i));
        if (!para->varoptions.contains(vo_is_hidden_para)) params.push_back(para);
    }
    const Ttok2nodeRec* row = row_of_token(op);
    switch (params.size()) {
    case 1:
        if (op == _ASSIGNMENT) {
            // A conversion the language has built in cannot be redefined.
            tconverttype conv = tc_none;
            tprocdef* operatorpd = nullptr;
            return types_compare(params[0]->vardef, pd->returndef, nothingn, conv, operatorpd,
                                 {cdo_explicit}) == te_incompatible;
        }
        return row && row->op_overloading_supported &&
               is_unary_operator_overloadable(row->nod, params[0]->vardef);
    case 2:
        return row && row->op_overloading_supported &&
               is_binary_operator_overloadable(row->nod, params[0]->vardef, nothingn,
                                               params[1]->vardef, nothingn);
    default: return false;
    }
}

bool resolve_unary_operator(tnode*& p) {
    auto* node = static_cast<tunarynode*>(p);
    if (!is_unary_operator_overloadable(p->nodetype, node->left->resultdef)) return false;
    ttoken op;
    if (p->nodetype == unaryminusn)
        op = _MINUS;
    else if (p->nodetype == notn)
        op = _OP_NOT;
    else
        return operator_not_overloaded(p);
    // The operand moves into the call, not a copy: the node is replaced, and copying at every
    // level of `not not ... v` would make the type check quadratic in the nesting.
    tcallparanode* params = tcallparanode::create(std::exchange(node->left, nullptr), nullptr);
    typecheck_parameters(params);
    tcallnode* call = call_best_operator(tcallcandidates::create_operator(op, params), params);
    p = call ? static_cast<tnode*>(call) : tnothingnode::create();
    return true;
}

bool resolve_binary_operator(tnode*& p) {
    auto* node = static_cast<tbinarynode*>(p);
    const tnodetype kind = p->nodetype;
    if (!is_binary_operator_overloadable(kind, node->left->resultdef, node->left->nodetype,
                                         node->right->resultdef, node->right->nodetype))
        return false;
    ttoken op = binary_operator_token(kind);
    if (op == NOTOKEN) return operator_not_overloaded(p);
    // The chain holds the right operand first: the left one is written first. The operands
    // move into the call, as in the unary case.
    tcallparanode* params =
        tcallparanode::create(std::exchange(node->right, nullptr),
                              tcallparanode::create(std::exchange(node->left, nullptr), nullptr));
    typecheck_parameters(params);
    auto candidates = tcallcandidates::create_operator(op, params);
    if (!has_candidate_without_variant(*candidates) && op != _MINUS && op != _SLASH &&
        op != _STARSTAR && op != _OP_DIV && op != _OP_MOD && op != _OP_SHL && op != _OP_SHR) {
        // a < b is also served by a routine for b > a.
        params = reverse_parameters(params);
        op = mirrored_operator(op);
        candidates = tcallcandidates::create_operator(op, params);
    }
    tcallnode* call = call_best_operator(std::move(candidates), params);
    if (!call)
        p = tnothingnode::create();
    else if (kind == unequaln)
        p = tnotnode::create(call);
    else
        p = call;
    return true;
}

} // namespace kqc
