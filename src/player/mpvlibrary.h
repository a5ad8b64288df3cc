// libmpv's client and render functions, looked up at run time instead of linked.
// Linking libmpv would load its ~230 libraries before main() runs (about 95 ms and tens
// of MiB before the first window); the player loads it when the first source plays.
#pragma once

#include <mpv/client.h>
#include <mpv/render.h>

#include <QString>

struct MpvLibrary
{
    struct Loaded
    {
        const MpvLibrary *library = nullptr; // null when it could not be loaded
        QString error; // why, in Chinese, for the user; empty when it was loaded
        bool ok() const { return error.isEmpty(); }
    };

    // Loads the library once per process and resolves every function below.
    static Loaded load(const char *fileName);

    decltype(&::mpv_client_api_version) client_api_version;
    decltype(&::mpv_error_string) error_string;
    decltype(&::mpv_create) create;
    decltype(&::mpv_initialize) initialize;
    decltype(&::mpv_terminate_destroy) terminate_destroy;
    decltype(&::mpv_set_option_string) set_option_string;
    decltype(&::mpv_set_property_string) set_property_string;
    decltype(&::mpv_set_property) set_property;
    decltype(&::mpv_observe_property) observe_property;
    decltype(&::mpv_get_property_string) get_property_string;
    decltype(&::mpv_free) free;
    decltype(&::mpv_hook_add) hook_add;
    decltype(&::mpv_hook_continue) hook_continue;
    decltype(&::mpv_command) command;
    decltype(&::mpv_command_ret) command_ret;
    decltype(&::mpv_command_async) command_async;
    decltype(&::mpv_free_node_contents) free_node_contents;
    decltype(&::mpv_request_log_messages) request_log_messages;
    decltype(&::mpv_set_wakeup_callback) set_wakeup_callback;
    decltype(&::mpv_wait_event) wait_event;
    decltype(&::mpv_render_context_create) render_context_create;
    decltype(&::mpv_render_context_set_update_callback) render_context_set_update_callback;
    decltype(&::mpv_render_context_update) render_context_update;
    decltype(&::mpv_render_context_render) render_context_render;
    decltype(&::mpv_render_context_free) render_context_free;
    decltype(&::mpv_render_context_report_swap) render_context_report_swap;
};
