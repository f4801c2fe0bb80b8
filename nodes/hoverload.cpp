// Collecting, grading, ordering and choosing the candidates of an overloaded call or operator.
#include "nodes/hoverload.h"

#include <cmath>

#include "codegen/procinfo.h"
#include "infra/globals.h"
#include "infra/runerror.h"
#include "nodes/htypechk.h"
#include "nodes/ncal.h"
#include "nodes/nld.h"
#include "nodes/nutils.h"
#include "symbols/defcmp.h"
#include "symbols/defutil.h"
#include "symbols/symdef.h"
#include "symbols/symsym.h"
#include "symbols/symtable.h"

namespace kqc {

namespace {

bool is_hidden_at(const tabstractprocdef* pd, int32_t index) {
    return formal_parameter_at(pd, index)->varoptions.contains(vo_is_hidden_para);
}

/// `index` moved back over hidden parameters.
int32_t skip_hidden(const tabstractprocdef* pd, int32_t index) {
    // The range test comes first, so the walk stops at -1 without looking up a parameter there. A
    // result of -1 means that no visible parameter is left.
    while (index >= 0 && is_hidden_at(pd, index))
        --index;
    return index;
}

/// Whether the argument count fits the routine's parameter counts (variable arguments: any
/// count from the minimum on, when `allow_varargs`).
bool counts_fit(const tprocdef* pd, int32_t argc, bool allow_varargs) {
    // With a minimum of 1 and a maximum of 2, three arguments fit only a varargs routine, and only
    // when the caller allows it. Operator lookup does not.
    return argc >= pd->minparacount &&
           ((allow_varargs && pd->procoptions.contains(po_varargs)) || pd->maxparacount >= argc);
}

/// The class whose view decides which methods are visible to the call.
tobjectdef* visibility_context(TSymtable* st) {
    // A class declared in the current unit and reached through its own table or a with table acts
    // as its own context. Otherwise the class of the routine being compiled decides, and outside
    // any routine there is none.
    if (st && (st->table_type == ObjectSymtable || st->table_type == withsymtable)) {
        auto* owner = dynamic_cast<tobjectdef*>(st->def_owner);
        if (owner && is_unit_table(owner->owner) && owner->owner->is_current_unit()) return owner;
    }
    return current_procinfo && current_procinfo->procdef ? current_procinfo->procdef->_class
                                                           : nullptr;
}

bool is_method(const tprocdef* pd) {
    return pd->owner && pd->owner->table_type == ObjectSymtable;
}

/// The larger bound of an ordinal as a real number: a QWord bound with its top bit set counts
/// 2^64 more than its signed pattern.
double high_bound(tdef* def) {
    // The largest QWord has the signed pattern -1, so adding 2^64 makes it a huge positive value.
    // Without that, the distance to a QWord parameter would look far too small. Doubles round at
    // this size, which is enough for ranking.
    const int64_t high = ordinal_high(def);
    const auto* ord = static_cast<const torddef*>(def);
    if (ord->ordtype == u64bit && high < 0) return static_cast<double>(high) + 18446744073709551616.0;
    return static_cast<double>(high);
}

/// 1 for Single, 2 for Double, 4 for Extended: the weight of a real type in the distance.
int real_size_value(tdef* def) {
    if (is_single_type(def)) return 1;
    if (is_double_type(def)) return 2;
    return 4;
}

/// Parent steps from `from` up to `to`; `from` must descend from `to`.
int32_t parent_steps(tobjectdef* from, tobjectdef* to) {
    // A class passed to its grandparent's type gives 2, and to its own type 0. Running out of
    // parents also ends the loop, which is why the caller checks is_related first.
    int32_t steps = 0;
    for (tobjectdef* d = from; d && d != to; d = d->childof)
        ++steps;
    return steps;
}

// Second chance for a var or out argument whose types compare below te_equal. The grade returned
// here replaces the one from types_compare, so an ordinary value conversion cannot make a
// reference parameter fit.
tequaltype var_parameter_fallback_level(tdef* from, tdef* to) {
    switch (to->typ) {
    case arraydef:
        // An open array takes a dynamic array with the same element type, or a single variable of
        // the element type.
        if (is_open_array_type(to)) {
            tdef* element = static_cast<tarraydef*>(to)->elementdef;
            if ((is_dynamic_array_type(from) &&
                 types_equal(static_cast<tarraydef*>(from)->elementdef, element)) ||
                types_equal(from, element))
                return te_convert_l2;
        }
        return te_incompatible;
    case pointerdef: return from->typ == pointerdef ? te_convert_l1 : te_incompatible;
    case orddef:
        // Under m_tp7 two ordinals of equal size can share storage, so a reference to one serves
        // for the other. Different sizes never match, since a write through the reference would
        // touch the wrong number of bytes.
        return current_settings.mode_switches.contains(m_tp7) && from->typ == orddef &&
                       from->size() == to->size()
                   ? te_convert_l1
                   : te_incompatible;
    case stringdef:
        // Short strings of different declared lengths count as equal here, even for a reference.
        return is_shortstring_type(from) && is_shortstring_type(to) ? te_equal : te_incompatible;
    case objectdef:
        // A descendant may be passed by reference to an ancestor's type. Under m_delphi this holds
        // only when both sides satisfy is_object_type.
        if (from->typ == objectdef && from->is_related(to) &&
            (!current_settings.mode_switches.contains(m_delphi) ||
             (is_object_type(from) && is_object_type(to))))
            return te_convert_l1;
        return te_incompatible;
    case filedef:
        return from->typ == filedef && static_cast<tfiledef*>(from)->filetyp == ft_typed &&
                       static_cast<tfiledef*>(to)->filetyp == ft_untyped
                   ? te_convert_l1
                   : te_incompatible;
    // An untyped parameter takes any variable, but at the weaker level 2, so an overload with a
    // better fitting type wins.
    case formaldef: return te_convert_l2;
    case abstractdef:
    case recorddef:
    case enumdef:
    case floatdef:
    case setdef:
    case procvardef:
    case classrefdef:
    case procdef:
    case forwarddef:
    case errordef:
    case variantdef:
    case undefineddef: return te_incompatible;
    }
    return te_incompatible;
}

// Second chance for a value argument. The caller keeps the better of this grade and the one from
// types_compare, so te_incompatible here merely leaves the earlier grade standing.
tequaltype value_parameter_fallback_level(tnode* arg, tdef* to) {
    tdef* from = arg->resultdef;
    const tmodeswitches& modes = current_settings.mode_switches;
    switch (to->typ) {
    case stringdef: {
        auto* s = static_cast<tstringdef*>(to);
        if (from->typ == stringdef && static_cast<tstringdef*>(from)->stringtype == s->stringtype)
            return te_equal;
        // Only a character constant is raised to te_equal for short and ansi strings; a character
        // variable keeps its conversion grade. For wide strings the next test goes by the type
        // alone.
        if ((s->stringtype == st_shortstring || s->stringtype == st_ansistring) &&
            is_char_constant_node(arg))
            return te_equal;
        if (s->stringtype == st_widestring && is_widechar_type(from)) return te_equal;
        return te_incompatible;
    }
    case formaldef: return te_equal;
    // A bracketed list is parsed as an array constructor, so a set parameter has to accept that
    // node kind. Constructors typed as variant arrays are excluded.
    case setdef:
        return arg->nodetype == arrayconstructorn && !is_variant_array_type(from)
                   ? te_equal
                   : te_incompatible;
    case procvardef:
        // In these modes a bare routine name may already have become a call node. If the called
        // routine itself suits the procedure type, the argument is graded as the routine and not
        // as its result.
        if ((modes.contains(m_tp_procvar) || modes.contains(m_mac_procvar)) &&
            arg->nodetype == calln) {
            auto* routine = static_cast<tcallnode*>(arg)->routine_def;
            if (routine &&
                procedure_to_procvar_compare(routine, static_cast<tprocvardef*>(to)) >= te_equal)
                return te_equal;
        }
        if (modes.contains(m_mac_procvar) && is_routine_to_procvar_conversion(arg))
            return te_convert_l2;
        return te_incompatible;
    case abstractdef:
    case arraydef:
    case recorddef:
    case pointerdef:
    case orddef:
    case enumdef:
    case floatdef:
    case objectdef:
    case classrefdef:
    case procdef:
    case forwarddef:
    case filedef:
    case errordef:
    case variantdef:
    case undefineddef: return te_incompatible;
    }
    return te_incompatible;
}

/// -1, 0 or 1 as `a` is larger, equal or smaller: fewer is better.
int fewer_is_better(int32_t a, int32_t b) {
    // For example, 2 against 3 gives 1 and 3 against 2 gives -1.
    return a == b ? 0 : (a < b ? 1 : -1);
}

/// 1 when `current` is better than `best`, -1 when worse, 0 when equally good.
int compare_candidates(const candidate_record* current, const candidate_record* best) {
    // Invalid candidates are settled before any count is read, because grading stops at their
    // first bad argument and leaves the counts incomplete.
    if (best->invalid) return current->invalid ? 0 : 1;
    if (current->invalid) return -1;
    // The first differing count decides, worst conversions first. A candidate with one exact and
    // one level 1 argument loses to one with two equal arguments: the level 1 counts are 1 against
    // 0, and the exact count is never reached. That count is negated because more exact matches
    // are better.
    for (int r : {fewer_is_better(current->coper_count, best->coper_count),
                  fewer_is_better(current->cl3_count, best->cl3_count),
                  fewer_is_better(current->cl2_count, best->cl2_count),
                  fewer_is_better(current->cl1_count, best->cl1_count),
                  -fewer_is_better(current->exact_count, best->exact_count),
                  fewer_is_better(current->equal_count, best->equal_count)})
        if (r != 0) return r;
    // Distance only breaks a tie of all the counts. If it ties too, the result is 0 and the call
    // stays ambiguous.
    if (current->ordinal_distance == best->ordinal_distance) return 0;
    return current->ordinal_distance < best->ordinal_distance ? 1 : -1;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Collecting

tcallcandidates::tcallcandidates(tprocsym* sym, TSymtable* st, tcallparanode* params,
                                 bool ignore_visibility, bool anon_inherited_delphi) {
    if (!sym) raise_internal_error(200411015);
    procsym = sym;
    paras = params;
    allowvariant = true;
    for (tcallparanode* p = params; p; p = p->next())
        ++paralength;
    const bool object_member = sym->owner && sym->owner->table_type == ObjectSymtable;
    // The first routine speaks for the whole symbol: its overload mark decides whether inherited
    // and outer routines are considered.
    tprocdef* first = sym->procdef_count() > 0 ? sym->get_procdef(0) : nullptr;
    const bool overloaded = first && first->procoptions.contains(po_overload);
    // Must run before the loop below, which reads the symbol's routine list and so sees whatever
    // was added to it.
    if (object_member && overloaded && !sym->inherited_overloads_added)
        add_inherited_overloads(sym);
    tobjectdef* context = visibility_context(st);
    for (int32_t i = 0; i < sym->procdef_count(); ++i) {
        tprocdef* pd = sym->get_procdef(i);
        if (!ignore_visibility && !anon_inherited_delphi && is_method(pd) &&
            !pd->is_accessible(context, context))
            continue;
        // Counted before the argument count is tested, so a visible routine that takes a different
        // number of arguments still shows up here but not in count.
        ++visible_count;
        if (counts_fit(pd, paralength, true)) add_candidate(pd);
    }
    if (!overloaded || object_member) return;
    // Routines marked overload are joined by those of the same name in the outer scopes.
    TSymtablestackitem* item = symtable_stack ? symtable_stack->stack : nullptr;
    // Finds the scope that declares the symbol. If it is not on the stack, item becomes null and
    // no outer scope is searched.
    while (item && item->symtable != sym->owner)
        item = item->next;
    for (item = item ? item->next : nullptr; item; item = item->next) {
        TSymtable* table = item->symtable;
        if (!is_unit_table(table) && table->table_type != localsymtable) continue;
        auto* other = dynamic_cast<tprocsym*>(table->find(sym->name()));
        if (!other || other->procdef_count() == 0) continue;
        tprocdef* other_first = other->get_procdef(0);
        // A declaration without overload hides everything further out.
        if (!other_first->procoptions.contains(po_overload) &&
            other_first->is_accessible(context, context))
            break;
        // Inner scopes come first, so an outer routine with an equal parameter list is hidden by
        // the one already collected.
        for (int32_t i = 0; i < other->procdef_count(); ++i) {
            tprocdef* pd = other->get_procdef(i);
            if (pd->is_accessible(context, context) && counts_fit(pd, paralength, true) &&
                !has_candidate_like(pd))
                add_candidate(pd);
        }
    }
}

// Unlike a named call, an operator has no starting symbol: every unit and local scope on the stack
// is searched, and one scope's routines do not stop the search. The result may be empty with
// procsym unset, so callers test count first.
std::unique_ptr<tcallcandidates> tcallcandidates::create_operator(ttoken op,
                                                                  tcallparanode* params) {
    std::unique_ptr<tcallcandidates> c(new tcallcandidates());
    c->paras = params;
    for (tcallparanode* p = params; p; p = p->next()) {
        ++c->paralength;
        // One variant argument is enough to let the ranking consider conversions to Variant.
        if (p->resultdef && p->resultdef->typ == variantdef) c->allowvariant = true;
    }
    const std::string key = symbol_key("$" + std::string(operator_symbol_names[op]));
    for (TSymtablestackitem* item = symtable_stack ? symtable_stack->stack : nullptr; item;
         item = item->next) {
        TSymtable* table = item->symtable;
        if (!is_unit_table(table) && table->table_type != localsymtable) continue;
        auto* sym = dynamic_cast<tprocsym*>(table->find(key));
        if (!sym) continue;
        if (!c->procsym) c->procsym = sym;
        for (int32_t i = 0; i < sym->procdef_count(); ++i) {
            tprocdef* pd = sym->get_procdef(i);
            // Varargs are not honoured, so the operand count must lie within the routine's own
            // limits.
            if (counts_fit(pd, c->paralength, false) && !c->has_candidate_like(pd))
                c->add_candidate(pd);
        }
    }
    return c;
}

// Frees only the candidate records. The routines belong to their symbols, and the argument list
// stays with the caller, which deletes it or hands it to the call node.
tcallcandidates::~tcallcandidates() {
    while (candidates) {
        candidate_record* next = candidates->next;
        delete candidates;
        candidates = next;
    }
}

// Hidden parameters are ignored, so two routines that look the same to a caller count as
// duplicates.
bool tcallcandidates::has_candidate_like(tprocdef* pd) const {
    for (const candidate_record* c = candidates; c; c = c->next)
        if (parameter_lists_compare(c->data->paras.get(), pd->paras.get(), cp_value_equal_const,
                                    {cpo_ignorehidden}) >= te_equal)
            return true;
    return false;
}

// Records go to the front, so the list runs from the last routine added to the first. The
// candidate list owns the record returned.
candidate_record* tcallcandidates::add_candidate(tprocdef* pd) {
    auto* c = new candidate_record();
    c->next = candidates;
    candidates = c;
    ++count;
    c->data = pd;
    // Index of the formal parameter that the last written argument meets; matching runs backwards
    // from there. With three visible parameters and two arguments it starts at 2 and one missing
    // argument moves it to 1, so parameter 2 takes its default.
    c->firstparaidx = formal_parameter_count(pd) - 1;
    if (!pd->procoptions.contains(po_varargs)) {
        c->firstparaidx = skip_hidden(pd, c->firstparaidx);
        // The trailing parameters no argument is written for get their default values.
        for (int32_t missing = pd->maxparacount - paralength; missing > 0; --missing) {
            if (c->firstparaidx < 0) raise_internal_error(200401141);
            --c->firstparaidx;
        }
    }
    return c;
}

// ---------------------------------------------------------------------------------------------
// Grading

void tcallcandidates::rank_candidates() {
    // The same options serve every candidate, so their grades stay comparable.
    tcompare_defs_options options{cdo_check_operator};
    if (allowvariant) options.include(cdo_allow_variant);
    for (candidate_record* c = candidates; c; c = c->next)
        rank_candidate(*c, options);
}

// Returns the grade of one argument and also adds to the candidate's ordinal_distance, so it must
// run once per argument and ranking. The tests run from the most specific case to the general
// types_compare, and the first that applies decides.
tequaltype tcallcandidates::grade_argument(candidate_record& c, tcallparanode* pt,
                                           tparavarsym* formal, int32_t nr,
                                           tcompare_defs_options options) {
    tprocdef* pd = c.data;
    tdef* argdef = pt->resultdef;
    if (!argdef) raise_internal_error(200212091);
    tdef* formaldef = formal->vardef;
    // nr is the 1-based position of the argument; positions past the required minimum of a varargs
    // routine belong to its variable part.
    const bool varargs_part = pd->procoptions.contains(po_varargs) && nr > pd->minparacount;
    if (!formaldef && !varargs_part) raise_internal_error(200212092);
    tnode* arg = pt->left;
    // A procedure variable passed where none is expected is graded by what calling it gives.
    tnode* called = nullptr;
    if (formaldef && formaldef->typ != procvardef && argdef->typ == procvardef) {
        // Works on a copy because another candidate may expect the procedure variable itself. The
        // copy is deleted before returning, whether or not the call could be built.
        called = tnode::copy_tree(pt->left);
        if (procvar_to_call(called, true)) {
            arg = called;
            argdef = called->resultdef;
        } else {
            delete called;
            called = nullptr;
        }
    }
    // A routine passed for a procedure type: the overload that matches the type.
    if (formaldef && formaldef->typ == procvardef && arg->nodetype == loadn &&
        argdef->typ == procdef) {
        auto* load = static_cast<tloadnode*>(arg);
        if (auto* routine = dynamic_cast<tprocsym*>(load->symbol))
            if (tprocdef* match =
                    routine->find_procdef_by_procvar(static_cast<tprocvardef*>(formaldef))) {
                // This changes the argument's own load node, not a copy, so the selected overload
                // remains set after grading.
                load->set_procdef(match);
                argdef = match;
            }
    }
    const bool by_reference = formal->varspez == vs_var || formal->varspez == vs_out;
    tequaltype eq;
    if (varargs_part &&
        (!formaldef || (!is_array_of_const_type(argdef) && !is_array_constructor_type(argdef)))) {
        eq = te_equal;
    } else if (!formaldef) {
        eq = te_incompatible;
    } else if (argdef == formaldef) {
        eq = te_exact;
    } else if (!by_reference && is_integer_type(argdef) && is_integer_type(formaldef) &&
               ordinal_range_within(argdef, formaldef)) {
        // Widening keeps te_equal and the distance picks the closest range. Byte to Word adds 0 +
        // (65535 - 255) = 65280, while Byte to a signed 32-bit type adds 2147483648 + 2147483392,
        // so Word wins. Narrowing fails the range test and goes to types_compare.
        eq = te_equal;
        c.ordinal_distance +=
            std::fabs(static_cast<double>(ordinal_low(argdef)) -
                      static_cast<double>(ordinal_low(formaldef))) +
            std::fabs(high_bound(formaldef) - high_bound(argdef));
        // Nudges the choice towards a parameter of the same signedness when the ranges are
        // otherwise equally far apart.
        if (is_signed_type(argdef) != is_signed_type(formaldef)) c.ordinal_distance += 1;
    } else if (!by_reference && is_single_double_extended_type(argdef) &&
               is_single_double_extended_type(formaldef)) {
        // Losing precision costs sixteen times as much as gaining it: Single to Extended adds 3,
        // Extended to Double adds 32. A wider parameter is therefore preferred to a narrower one.
        eq = te_equal;
        const int a = real_size_value(argdef);
        const int f = real_size_value(formaldef);
        c.ordinal_distance += f >= a ? f - a : (a - f) * 16;
    } else if (!by_reference && argdef->typ == objectdef && formaldef->typ == objectdef &&
               static_cast<tobjectdef*>(argdef)->objecttype ==
                   static_cast<tobjectdef*>(formaldef)->objecttype &&
               argdef->is_related(formaldef)) {
        // Each parent step adds 1, so among overloads for several ancestors the nearest one wins.
        eq = te_convert_l1;
        c.ordinal_distance += parent_steps(static_cast<tobjectdef*>(argdef),
                                           static_cast<tobjectdef*>(formaldef));
    } else {
        tconverttype conv = tc_none;
        tprocdef* operatorpd = nullptr;
        eq = types_compare(argdef, formaldef, arg->nodetype, conv, operatorpd, options);
        // The fallbacks are asked only below te_equal, so they can never lower a good match.
        if (eq < te_equal) {
            if (by_reference)
                eq = std::max(te_incompatible, var_parameter_fallback_level(argdef, formaldef));
            else
                eq = std::max(eq, value_parameter_fallback_level(arg, formaldef));
        }
    }
    // A value graded through a call it needs is never an exact match.
    if (called && eq == te_exact) eq = te_equal;
    delete called;
    return eq;
}

// Walks arguments and formal parameters together from last to first, since the argument chain
// starts with the last one written. It only adds to the counters, so a candidate should be ranked
// once.
void tcallcandidates::rank_candidate(candidate_record& c, tcompare_defs_options options) {
    tprocdef* pd = c.data;
    int32_t paraidx = skip_hidden(pd, c.firstparaidx);
    int32_t nr = paralength;
    tcallparanode* pt = paras;
    while (pt && paraidx >= 0) {
        const tequaltype eq = grade_argument(c, pt, formal_parameter_at(pd, paraidx), nr, options);
        switch (eq) {
        case te_exact: ++c.exact_count; break;
        case te_equal: ++c.equal_count; break;
        case te_convert_l1: ++c.cl1_count; break;
        case te_convert_l2: ++c.cl2_count; break;
        case te_convert_l3: ++c.cl3_count; break;
        case te_convert_operator: ++c.coper_count; break;
        case te_incompatible:
            // Stops at the first misfit, which is the rightmost bad argument. Both positions are
            // kept for report_wrong_parameter: the formal index counts hidden parameters, the
            // argument number does not.
            c.invalid = true;
            c.wrongparaidx = paraidx;
            c.wrongparanr = static_cast<uint8_t>(nr);
            return;
        }
        pt = pt->next();
        // The variable arguments beyond the formal list all meet its last parameter.
        if (!(pd->procoptions.contains(po_varargs) && nr > pd->maxparacount))
            paraidx = skip_hidden(pd, paraidx - 1);
        --nr;
    }
    // counts_fit and add_candidate have already matched the numbers, so both walks must end
    // together.
    if (pt || paraidx >= 0 || nr != 0) raise_internal_error(200212141);
}

// ---------------------------------------------------------------------------------------------
// Choosing and reporting

int32_t tcallcandidates::choose_best(tabstractprocdef*& bestpd) {
    // Needs ranked candidates. One pass keeps the best so far and marks the losers invalid, so
    // that afterwards only the tied winners remain valid. The result is their number: 0 for no
    // match, 1 for a clear choice, more for an ambiguous call.
    candidate_record* best = candidates;
    if (!best) {
        bestpd = nullptr;
        return 0;
    }
    int32_t n = best->invalid ? 0 : 1;
    for (candidate_record* c = best->next; c; c = c->next) {
        const int r = compare_candidates(c, best);
        if (r > 0) {
            // The new best beats everything tied with the old one, so all records from the old
            // best up to here are ruled out together.
            for (candidate_record* d = best; d != c; d = d->next)
                d->invalid = true;
            best = c;
            n = 1;
        } else if (r < 0) {
            c->invalid = true;
        } else if (!c->invalid) {
            // Two invalid candidates also compare as 0, hence the test before counting a tie.
            ++n;
        }
    }
    // When 0 is returned this still points to a routine that does not fit, so callers must check
    // the number first.
    bestpd = best->data;
    return n;
}

// Explains only the head of the list, the candidate added last, and relies on the positions that
// ranking stored in it.
void tcallcandidates::report_wrong_parameter() {
    const candidate_record* c = candidates;
    if (!c) return;
    tcallparanode* pt = paras;
    // The chain starts with the last argument, so the number counts down: with three arguments and
    // wrong number 2, one step reaches it.
    for (int32_t nr = paralength; pt && nr != c->wrongparanr; --nr)
        pt = pt->next();
    if (!pt) raise_internal_error(200212094);
    tparavarsym* formal = formal_parameter_at(c->data, c->wrongparaidx);
    tdef* argdef = pt->resultdef;
    tdef* formaldef = formal->vardef;
    // A parameter or argument of the error type has its error reported.
    if ((argdef && argdef->typ == errordef) || (formaldef && formaldef->typ == errordef)) {
        codegen_error = true;
        return;
    }
    const std::string nr = std::to_string(c->wrongparanr);
    const std::string got = qualified_type_name(argdef, formaldef);
    const std::string expected = qualified_type_name(formaldef, argdef);
    if (formal->varspez == vs_var || formal->varspez == vs_out) {
        tconverttype conv = tc_none;
        tprocdef* operatorpd = nullptr;
        // If the types would convert and the trouble is that the argument cannot be assigned to,
        // the message asks for a variable instead of naming two types.
        if (types_compare(argdef, formaldef, pt->left->nodetype, conv, operatorpd, {}) >
                te_incompatible &&
            !check_assignable(pt->left, true)) {
            emit_codegen_message_at(pt->left->fileinfo, msgid::type_e_variableidentifier);
            return;
        }
        emit_codegen_message_at3(pt->left->fileinfo, msgid::parser_e_callbyvarforargnohas, nr, got,
                                 expected);
        return;
    }
    emit_codegen_message_at3(pt->left->fileinfo, msgid::type_e_incompatibletypefor, nr, got,
                             expected);
}

// After choose_best, passing false lists just the tied winners, which suits an ambiguity error;
// true lists the rejected ones as well.
void tcallcandidates::list_candidates(bool all) {
    // Hints still show after the error they explain.
    for (const candidate_record* c = candidates; c; c = c->next)
        if (all || !c->invalid)
            emit_message_at1(c->data->fileinfo, msgid::sym_h_founddeclaration,
                             c->data->full_name(false));
}

} // namespace kqc
