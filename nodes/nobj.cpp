// VMT building: override, hiding and overload decisions over a class and its ancestors, slot
// numbers of virtual methods, and the interface method tables of classes.
#include "nodes/nobj.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "infra/basicutils.h"
#include "infra/globals.h"
#include "infra/verbose.h"
#include "symbols/defcmp.h"
#include "symbols/defutil.h"
#include "symbols/symdef.h"
#include "symbols/symsym.h"
#include "symbols/symtable.h"

namespace kqc {

namespace {

/// Options an override must share with the method it overrides.
const tprocoptions override_compared_options = {
    po_classmethod, po_virtualmethod, po_staticmethod, po_interrupt,       po_iocheck, po_msgstr,
    po_msgint,      po_exports,       po_varargs,      po_explicitparaloc, po_nostackframe};

/// Options an interface method's implementation must share with it.
const tprocoptions interface_compared_options = {
    po_classmethod, po_staticmethod, po_interrupt, po_iocheck,         po_msgstr,
    po_msgint,      po_exports,      po_varargs,   po_explicitparaloc, po_nostackframe};

/// Slot number of a routine not placed in a VMT yet.
constexpr uint16_t unassigned_slot = 0xFFFF;

/// More interfaces than this cannot be shared pairwise in reasonable time.
constexpr int32_t max_implemented_interfaces = 1000;

// Slot offsets and the instance size end up in int32_t fields, so this is the highest value either
// may reach. The arithmetic on them is done in int64_t and clamped to this before narrowing.
constexpr int64_t max_instance_size = std::numeric_limits<int32_t>::max();

bool is_virtual(const tprocdef* pd) {
    return pd->procoptions.contains(po_virtualmethod);
}

/// The result types fit an override: equal, or classes/interfaces with the new one related.
bool result_types_fit(tprocdef* pd, tprocdef* ppd) {
    // Equal types end the test at once. The relation test below runs from the new result type to
    // the old one, so an override may return a descendant of the inherited result class, but not
    // an ancestor of it.
    if (types_equal(pd->returndef, ppd->returndef)) return true;
    return is_class_or_interface_type(pd->returndef) &&
           is_class_or_interface_type(ppd->returndef) && pd->returndef->is_related(ppd->returndef);
}

} // namespace

tvmtsymentry::tvmtsymentry(TFPHashObjectList* owner, std::string_view name)
    : TFPHashObject(owner, name) {}

// The entry files itself in the list through its base constructor, so the returned pointer needs
// no separate add.
tvmtsymentry* vmt_entry_create(TFPHashObjectList& list, const std::string& name) {
    return new tvmtsymentry(&list, name);
}

TVMTBuilder::TVMTBuilder(tobjectdef* def) : _class(def) {}

// The order of the steps matters. Sharing compares the routine lists that mapping fills, and
// offsets are given only to entries that sharing left as owners of their table.
void TVMTBuilder::generate_vmt() {
    has_constructor_ = false;
    has_virtual_method_ = false;
    collect_vmt_methods(_class);
    // Both flags are set during the walk over the ancestors too, so an inherited constructor is
    // enough to keep this warning away.
    if (!_class->is_interface_kind() && has_virtual_method_ && !has_constructor_)
        emit_message1(msgid::parser_w_virtualmethodsareused, _class->objrealname);
    if (_class->implemented_interfaces && _class->implemented_interfaces->count() > 0) {
        map_interface_methods();
        share_interface_tables();
        assign_interface_offsets();
    }
}

void TVMTBuilder::collect_vmt_methods(tobjectdef* def) {
    // The recursion runs before this type's own symbols are read. Inherited routines are thus on
    // record, with their slots taken, when a descendant's routine is matched against them.
    if (def->childof) collect_vmt_methods(def->childof);
    TFPHashObjectList& syms = *def->member_table->sym_list;
    for (int32_t i = 0; i < syms.count(); ++i) {
        auto* sym = static_cast<tsym*>(syms.get(i));
        if (!sym || sym->typ != procsym) continue;
        auto* ps = static_cast<tprocsym*>(sym);
        const std::string name = ps->name();
        auto* entry = static_cast<tvmtsymentry*>(method_names_.find(name));
        if (!entry) entry = vmt_entry_create(method_names_, name);
        for (int32_t j = 0; j < ps->procdef_count(); ++j) {
            tprocdef* pd = ps->get_procdef(j);
            // Overloads taken over from ancestors are recorded under their own symbols.
            if (pd->procsym != ps) continue;
            // A routine that overrode a record has already replaced it and taken its slot. Only an
            // unmatched one gets a record of its own and, if virtual, a new slot.
            if (match_inherited_methods(*entry, pd)) add_vmt_entry(*entry, pd);
        }
    }
}

void TVMTBuilder::report_hidden_method(tprocdef* pd) {
    // The walk visits the ancestors' routines again for every descendant. The test on the
    // declaring class keeps their warnings from being repeated each time.
    if (pd->_class == _class && !pd->procoptions.contains(po_reintroduce))
        emit_message_at1(pd->fileinfo, msgid::parser_w_aninheritedmethodis, pd->full_name(false));
}

bool TVMTBuilder::match_inherited_methods(tvmtsymentry& entry, tprocdef* pd) {
    // Access is judged from the class being laid out, even when pd was declared in one of its
    // ancestors.
    const bool pd_visible = pd->is_accessible(_class, _class);
    const bool pd_overloaded = pd->procoptions.contains(po_overload);
    const bool name_overloaded = pd->procsym->procdef_count() > 1;
    const bool pd_overriding = pd->procoptions.contains(po_overridingmethod);
    // Hidden records stay in the list but are passed over. The loop goes on after hiding one,
    // because a single declaration can hide several overloads. Only an override ends it early.
    for (tvmtsymentry::tvmtprocrecord& rec : entry.records) {
        if (rec.hidden) continue;
        tprocdef* ppd = rec.def;
        const bool params_differ =
            parameter_lists_compare(ppd->paras.get(), pd->paras.get(), cp_all, {}) < te_equal;
        // Overloading needs differing parameters as well as the directive or a second routine
        // under the same symbol. Two routines with equal parameter lists never count as overloads
        // here.
        const bool may_overload = (pd_overloaded || name_overloaded) && params_differ;
        if (is_virtual(ppd) && is_virtual(pd)) {
            // In a class, a virtual method without the override directive never takes over a slot,
            // even when its parameters are equal. Other object kinds fall through to the next
            // branch, where equal parameters alone make an override.
            if (is_class_type(_class) && !pd_overriding) {
                // A new virtual method of a class: it gets a slot of its own.
                if (may_overload || !rec.visible) continue;
                if (pd_visible) rec.hidden = true;
                report_hidden_method(pd);
            } else if (!params_differ) {
                // Covers a class method marked as override and, for the other kinds, any virtual
                // method with matching parameters. The record is updated in place, so returning
                // false keeps the caller from adding a second one.
                override_method(rec, pd, pd_visible);
                return false;
            } else if (!pd_overriding && !pd_overloaded) {
                // Only types other than classes get here, since a class method without override
                // was dealt with above. An overriding method whose parameters differ does nothing
                // to this record and goes on to the next one.
                if (pd_visible) rec.hidden = true;
                report_hidden_method(pd);
            }
        } else if (is_virtual(pd)) {
            // A virtual method over a non-virtual one starts a new slot, as there is none to take
            // over. It hides the old routine without a warning.
            if (pd_visible && !may_overload) rec.hidden = true;
        } else if (is_virtual(ppd)) {
            // A non-virtual method over a virtual one leaves the inherited slot as it is. Calls
            // through the VMT still reach the old routine, which is why hiding it is reported.
            if (!rec.visible || may_overload) continue;
            if (pd_visible) rec.hidden = true;
            report_hidden_method(pd);
        } else if (pd_visible && !(pd_overloaded && params_differ)) {
            // With no virtual method involved, only pd's own overload directive keeps the older
            // routine in play. Several routines under one symbol are not enough here, unlike in
            // may_overload.
            rec.hidden = true;
        }
    }
    // No record was overridden, so pd is new. An override directive that found no partner also
    // ends here, and add_vmt_entry reports it.
    return true;
}

void TVMTBuilder::override_method(tvmtsymentry::tvmtprocrecord& rec, tprocdef* pd,
                                  bool pd_visible) {
    tprocdef* ppd = rec.def;
    // The override takes on the overload directive and, if it names none itself, the calling
    // convention. This must come before the header comparison, or leaving the convention out could
    // be reported as a mismatch.
    if (ppd->procoptions.contains(po_overload)) pd->procoptions.include(po_overload);
    if (ppd->procoptions.contains(po_hascallingconvention) &&
        !pd->procoptions.contains(po_hascallingconvention)) {
        pd->proccalloption = ppd->proccalloption;
        pd->procoptions.include(po_hascallingconvention);
    }
    if (pd->proccalloption != ppd->proccalloption || pd->proctypeoption != ppd->proctypeoption ||
        (pd->procoptions * override_compared_options) !=
            (ppd->procoptions * override_compared_options)) {
        // The mismatch is reported, but the slot is still taken over below, so the rest of the
        // layout goes on with a consistent table.
        emit_message_at1(pd->fileinfo, msgid::parser_e_functionheaderdoesnt, pd->full_name(false));
        ppd->procsym->report_other_overloads(pd);
    }
    if (!result_types_fit(pd, ppd)) {
        // Only interfaces in Delphi mode get the milder message; everything else gets the error.
        const int32_t nr =
            current_settings.mode_switches.contains(m_delphi) && _class->is_interface_kind()
                ? msgid::parser_w_overriddenmethodsmust
                : msgid::parser_e_overriddenmethodsmust;
        emit_message2(nr, pd->full_name(false), ppd->full_name(false));
    }
    if (pd->_class == _class && pd->procoptions.contains(po_overridingmethod) && !rec.visible)
        emit_message_at1(pd->fileinfo, msgid::parser_e_thereisnomethodinan, pd->full_name(false));
    TFPObjectList* entries = _class->vmt_entries.get();
    // The slot must still hold exactly the routine being replaced. Anything else means that
    // records and table have drifted apart, and writing on would overwrite another method's entry.
    if (!entries || ppd->extnumber >= entries->count() ||
        entries->get(ppd->extnumber) != static_cast<TObject*>(ppd))
        raise_internal_error(200611084);
    // Table, slot number and record change together. If A.Run has slot 2 and both B and C override
    // it, slot 2 holds A.Run, then B.Run, then C.Run. Each has extnumber 2, and C is matched
    // against B's routine, not A's.
    entries->put(ppd->extnumber, pd);
    pd->extnumber = ppd->extnumber;
    rec.def = pd;
    // Visibility can only grow: an override that is not accessible does not take it away from the
    // record.
    if (pd_visible) rec.visible = true;
}

void TVMTBuilder::add_vmt_entry(tvmtsymentry& entry, tprocdef* pd) {
    if (pd->_class == _class) {
        // Whatever arrives here matched no inherited virtual method, so an override directive has
        // nothing to refer to.
        if (pd->procoptions.contains(po_overridingmethod))
            emit_message_at1(pd->fileinfo, msgid::parser_e_thereisnomethodinan,
                             pd->full_name(false));
        // Within one class, either all routines of a name carry overload or none does. After the
        // message both sides get the directive, so the later matching treats them alike.
        if (!current_settings.mode_switches.contains(m_zvk))
            for (tvmtsymentry::tvmtprocrecord& rec : entry.records)
                if (rec.def->_class == _class && rec.def->procoptions.contains(po_overload) !=
                                                     pd->procoptions.contains(po_overload)) {
                    emit_message_at1(pd->fileinfo, msgid::parser_e_notalldeclarations,
                                     pd->procsym->real_name());
                    rec.def->procoptions.include(po_overload);
                    pd->procoptions.include(po_overload);
                }
    }
    entry.records.push_back({pd, false, pd->is_accessible(_class, _class)});
    if (is_virtual(pd)) {
        if (!_class->vmt_entries) _class->vmt_entries = std::make_unique<TFPObjectList>(false);
        // Slots are handed out densely in walk order: if the ancestors fill slots 0 to 2, the
        // first new virtual method gets 3. An ancestor's method already has its number from an
        // earlier layout, and this walk must arrive at the same one, or a descendant's table would
        // not line up with its parent's.
        const int32_t slot = _class->vmt_entries->count();
        if (pd->extnumber == unassigned_slot)
            pd->extnumber = static_cast<uint16_t>(slot);
        else if (pd->extnumber != slot)
            raise_internal_error(200611081);
        _class->vmt_entries->add(pd);
        has_virtual_method_ = true;
    }
    if (pd->proctypeoption == potype_constructor) has_constructor_ = true;
}

// ---------------------------------------------------------------------------------------------
// Interfaces

void TVMTBuilder::map_interface_methods() {
    TFPObjectList& interfaces = *_class->implemented_interfaces;
    for (int32_t i = 0; i < interfaces.count(); ++i) {
        auto* implintf = static_cast<TImplementedInterface*>(interfaces.get(i));
        // Ancestors first: the method table lists the root interface's methods first.
        std::vector<tobjectdef*> chain;
        // Each ancestor is put in front of the ones found so far, so walking from C over B to A
        // gives the chain A, B, C.
        for (tobjectdef* d = implintf->intfdef; d; d = d->childof)
            chain.insert(chain.begin(), d);
        // The name of the implemented interface itself is the prefix for the whole chain. A
        // mapping for a method inherited from a parent interface is therefore looked up under the
        // descendant's name too.
        const std::string table_name =
            implintf->intfdef->member_table->name ? *implintf->intfdef->member_table->name : "";
        for (tobjectdef* intf : chain) {
            TFPObjectList& defs = *intf->member_table->def_list;
            for (int32_t j = 0; j < defs.count(); ++j) {
                auto* def = static_cast<tdef*>(defs.get(j));
                if (!def || def->typ != procdef) continue;
                auto* intf_pd = static_cast<tprocdef*>(def);
                const std::string method = intf_pd->procsym ? intf_pd->procsym->name() : "";
                tprocdef* impl = nullptr;
                const std::string mapped =
                    implintf->get_name_mapping(table_name + "." + method);
                // An explicit mapping is tried first. If there is none, or it leads to no fitting
                // routine, the method's own name gets its turn.
                if (!mapped.empty()) impl = find_implementing_method(upper_string(mapped), intf_pd);
                if (!impl) impl = find_implementing_method(method, intf_pd);
                if (impl)
                    implintf->add_impl_proc(impl);
                else if (implintf->implements_kind == etStandard)
                    emit_message1(msgid::sym_e_nomatchingimplementation, intf_pd->full_name(false));
            }
        }
    }
}

tprocdef* TVMTBuilder::find_implementing_method(const std::string& name, tprocdef* intf_pd) {
    tsym* sym = lookup_symbol_in_class(_class, name);
    if (!sym || sym->typ != procsym) return nullptr;
    auto* ps = static_cast<tprocsym*>(sym);
    // Overloads from ancestors are merged into the symbol only once, and only when its first
    // routine has the overload directive. Afterwards the symbol holds routines that belong to
    // other symbols, which collect_vmt_methods has to skip.
    if (!ps->inherited_overloads_added && ps->procdef_count() > 0 &&
        ps->get_procdef(0)->procoptions.contains(po_overload) && ps->owner &&
        ps->owner->table_type == ObjectSymtable)
        add_inherited_overloads(ps);
    for (int32_t i = 0; i < ps->procdef_count(); ++i) {
        tprocdef* pd = ps->get_procdef(i);
        // The first routine that fits wins. Parameters, calling convention, routine kind and the
        // compared options must all agree. Being virtual is not among those options, so a virtual
        // and a non-virtual method can both implement an interface method.
        if (parameter_lists_compare(pd->paras.get(), intf_pd->paras.get(), cp_none, {}) >=
                te_equal &&
            pd->proccalloption == intf_pd->proccalloption &&
            pd->proctypeoption == intf_pd->proctypeoption &&
            (pd->procoptions * interface_compared_options) ==
                (intf_pd->procoptions * interface_compared_options))
            return pd;
    }
    return nullptr;
}

void TVMTBuilder::share_interface_tables() {
    TFPObjectList& interfaces = *_class->implemented_interfaces;
    const int32_t n = interfaces.count();
    if (n >= max_implemented_interfaces) raise_internal_error(200006135);
    auto entry = [&](int32_t i) { return static_cast<TImplementedInterface*>(interfaces.get(i)); };
    // Per entry: the lowest-indexed entry with a longer list that starts with its own, and the
    // lowest-indexed entry before it with an equal list (-1: none).
    std::vector<int32_t> target(n, -1);
    // Take lists 0 = [a, b], 1 = [a, b, c] and 2 = [a, b]. The pairs give target[0] = 1, equal[2]
    // = 0 and target[2] = 1, so all three entries end up using the table of entry 1.
    std::vector<int32_t> equal(n, -1);
    int32_t weight = 0;
    for (int32_t i = 0; i < n; ++i)
        for (int32_t j = i + 1; j < n; ++j) {
            const bool i_into_j = entry(i)->can_merge_with(*entry(j), weight);
            const bool j_into_i = entry(j)->can_merge_with(*entry(i), weight);
            if (i_into_j && j_into_i) {
                // Only the later of two equal entries points to the earlier one. Links in both
                // directions would make the walk below run in a circle.
                if (equal[j] < 0) equal[j] = i;
            } else if (i_into_j) {
                if (target[i] < 0) target[i] = j;
            } else if (j_into_i) {
                if (target[j] < 0) target[j] = i;
            }
        }
    // A target's list is longer, an equal partner's index lower: every walk ends.
    for (int32_t i = 0; i < n; ++i) {
        // A longer list is preferred over an equal one at every step. An entry without any link
        // stops at itself and so owns its table.
        int32_t k = i;
        while (target[k] >= 0 || equal[k] >= 0)
            k = target[k] >= 0 ? target[k] : equal[k];
        entry(i)->vtbl_impl_intf = entry(k);
    }
}

void TVMTBuilder::assign_interface_offsets() {
    TFPObjectList& interfaces = *_class->implemented_interfaces;
    tabstractrecordsymtable& members = *_class->member_table;
    for (int32_t i = 0; i < interfaces.count(); ++i) {
        auto* implintf = static_cast<TImplementedInterface*>(interfaces.get(i));
        // Only table owners take up room in the instance. With a data size of 10, the first owner
        // gets offset 12 and the size grows to 16; the next gets offset 16 and the size becomes
        // 20.
        if (implintf->vtbl_impl_intf != implintf) continue;
        // A record pinned at the largest size after error 5040 stays pinned.
        const int64_t offset = align_value(members.data_size, 4);
        implintf->ioffset = static_cast<int32_t>(std::min<int64_t>(offset, max_instance_size));
        members.set_data_size(static_cast<int32_t>(std::min<int64_t>(offset + 4, max_instance_size)));
    }
    // This needs a pass of its own, since an entry may share the table of one with a higher index,
    // whose offset is not known until the first loop has finished.
    for (int32_t i = 0; i < interfaces.count(); ++i) {
        auto* implintf = static_cast<TImplementedInterface*>(interfaces.get(i));
        implintf->ioffset = implintf->vtbl_impl_intf->ioffset;
    }
}

} // namespace kqc
