/*
 * Gathers the GLib, GObject, ATK and AT-SPI bridge functions that the accessible tree calls into
 * one table of pointers. load() runs open_all() once, which opens the four libraries and resolves
 * each entry by name. The table is handed out whole or not at all, so a caller with a non-null
 * pointer may use every entry unchecked.
 */
#include "a11y/atk_library.hpp"

#include <dlfcn.h>

#include <optional>

namespace a11y::atk {

namespace {

template <typename Function>
bool resolve(void* library, const char* name, Function& function) {
    // A library that failed to open must not reach dlsym: on glibc a null handle is RTLD_DEFAULT,
    // which searches what the process has already loaded.
    function = library ? reinterpret_cast<Function>(dlsym(library, name)) : nullptr;
    return function != nullptr;
}

void* open(const char* name) {
    // RTLD_NOW makes an unresolvable library fail here rather than at a later call; RTLD_LOCAL
    // keeps its symbols out of other libraries' lookups.
    return dlopen(name, RTLD_NOW | RTLD_LOCAL);
}

std::optional<Library> open_all() {
    // The handles are not closed, since the table's pointers lead into these libraries.
    void* glib = open("libglib-2.0.so.0");
    void* gobject = open("libgobject-2.0.so.0");
    void* atk = open("libatk-1.0.so.0");
    void* bridge = open("libatk-bridge-2.0.so.0");
    Library l{};
    const bool found =
        resolve(glib, "g_main_context_iteration", l.main_context_iteration) &&
        resolve(glib, "g_strdup", l.strdup) && resolve(glib, "g_free", l.free) &&
        resolve(glib, "g_utf8_strlen", l.utf8_strlen) &&
        resolve(glib, "g_utf8_substring", l.utf8_substring) &&
        resolve(gobject, "g_type_register_static", l.type_register_static) &&
        resolve(gobject, "g_type_add_interface_static", l.type_add_interface_static) &&
        resolve(gobject, "g_type_class_ref", l.type_class_ref) &&
        resolve(gobject, "g_type_from_name", l.type_from_name) &&
        resolve(gobject, "g_object_new", l.object_new) &&
        resolve(gobject, "g_object_ref", l.object_ref) &&
        resolve(gobject, "g_object_notify", l.object_notify) &&
        resolve(gobject, "g_signal_lookup", l.signal_lookup) &&
        resolve(gobject, "g_signal_emit_by_name", l.signal_emit_by_name) &&
        resolve(gobject, "g_signal_add_emission_hook", l.signal_add_emission_hook) &&
        resolve(gobject, "g_signal_remove_emission_hook", l.signal_remove_emission_hook) &&
        resolve(atk, "atk_object_get_type", l.object_get_type) &&
        resolve(atk, "atk_util_get_type", l.util_get_type) &&
        resolve(atk, "atk_component_get_type", l.component_get_type) &&
        resolve(atk, "atk_action_get_type", l.action_get_type) &&
        resolve(atk, "atk_text_get_type", l.text_get_type) &&
        resolve(atk, "atk_value_get_type", l.value_get_type) &&
        resolve(atk, "atk_range_new", l.range_new) &&
        resolve(atk, "atk_state_set_new", l.state_set_new) &&
        resolve(atk, "atk_state_set_add_state", l.state_set_add_state) &&
        resolve(atk, "atk_object_notify_state_change", l.object_notify_state_change) &&
        resolve(bridge, "atk_bridge_adaptor_init", l.bridge_adaptor_init);
    if (!found) return std::nullopt;
    return l;
}

}  // namespace

const Library* load() {
    // A failure is kept as well: later calls return null without trying again.
    static const std::optional<Library> library = open_all();
    return library ? &*library : nullptr;
}

}  // namespace a11y::atk
