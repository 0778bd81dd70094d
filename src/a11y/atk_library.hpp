// GLib, GObject, ATK and ATK's AT-SPI bridge, loaded when a screen reader may listen: a machine
// without them shows the dialog all the same, and one without an accessibility bus never pays
// for loading them. Only their headers' types are used at build time; every function comes
// from dlsym.
#pragma once

#include <atk/atk.h>

namespace a11y::atk {

struct Library {
    // GLib
    decltype(&g_main_context_iteration) main_context_iteration;
    decltype(&g_strdup) strdup;
    decltype(&g_free) free;
    decltype(&g_utf8_strlen) utf8_strlen;
    decltype(&g_utf8_substring) utf8_substring;
    // GObject
    decltype(&g_type_register_static) type_register_static;
    decltype(&g_type_add_interface_static) type_add_interface_static;
    decltype(&g_type_class_ref) type_class_ref;
    decltype(&g_type_from_name) type_from_name;
    decltype(&g_object_new) object_new;
    decltype(&g_object_ref) object_ref;
    decltype(&g_object_notify) object_notify;
    decltype(&g_signal_lookup) signal_lookup;
    decltype(&g_signal_emit_by_name) signal_emit_by_name;
    decltype(&g_signal_add_emission_hook) signal_add_emission_hook;
    decltype(&g_signal_remove_emission_hook) signal_remove_emission_hook;
    // ATK
    decltype(&atk_object_get_type) object_get_type;
    decltype(&atk_util_get_type) util_get_type;
    decltype(&atk_component_get_type) component_get_type;
    decltype(&atk_action_get_type) action_get_type;
    decltype(&atk_text_get_type) text_get_type;
    decltype(&atk_value_get_type) value_get_type;
    decltype(&atk_range_new) range_new;
    decltype(&atk_state_set_new) state_set_new;
    decltype(&atk_state_set_add_state) state_set_add_state;
    decltype(&atk_object_notify_state_change) object_notify_state_change;
    // The bridge
    int (*bridge_adaptor_init)(int* argc, char*** argv);
};

// The libraries, loaded at the first call; null when one of them or one of its functions is
// missing.
const Library* load();

}  // namespace a11y::atk
