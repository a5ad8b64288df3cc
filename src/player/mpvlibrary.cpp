#include "mpvlibrary.h"

#include <QByteArray>
#include <QLoggingCategory>

#include <dlfcn.h>
#include <map>
#include <memory>
#include <mutex>

Q_DECLARE_LOGGING_CATEGORY(lcPlayer)

namespace {

// Looks the functions up one after the other; after the first one missing, no more.
class Resolver
{
public:
    explicit Resolver(void *library) : library(library) {}

    template <typename Function>
    void get(const char *name, Function &function)
    {
        if (!error.isEmpty())
            return;
        function = reinterpret_cast<Function>(::dlsym(library, name));
        if (!function)
            error = QStringLiteral("其中没有函数 %1，它不是可用的 libmpv").arg(QLatin1String(name));
    }

    QString error; // the first function missing; empty while none is
    bool ok() const { return error.isEmpty(); }

private:
    void *library;
};

} // namespace

MpvLibrary::Loaded MpvLibrary::load(const char *fileName)
{
    // Loaded libraries stay loaded to the end: libmpv keeps threads and atexit handlers
    // that must not outlive its code, so it is never unloaded.
    // Each player loads it on a starter thread of its own.
    static std::mutex mutex;
    const std::lock_guard lock(mutex);
    static std::map<QByteArray, std::unique_ptr<const MpvLibrary>> loaded;
    if (auto found = loaded.find(fileName); found != loaded.end())
        return {found->second.get(), {}};

    const QString name = QString::fromLocal8Bit(fileName);
    // RTLD_LOCAL: mpv's symbols (and those of its ~230 libraries) stay out of the
    // global namespace, where they could shadow Qt's own dependencies.
    void *handle = ::dlopen(fileName, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char *reason = ::dlerror();
        qCWarning(lcPlayer) << "cannot load" << fileName << reason;
        return {nullptr, QStringLiteral("无法加载 %1（请安装 libmpv2 软件包）：%2")
                             .arg(name, QString::fromLocal8Bit(reason ? reason : "unknown error"))};
    }

    auto *library = new MpvLibrary;
    Resolver resolver(handle);
    resolver.get("mpv_client_api_version", library->client_api_version);
    resolver.get("mpv_error_string", library->error_string);
    resolver.get("mpv_create", library->create);
    resolver.get("mpv_initialize", library->initialize);
    resolver.get("mpv_terminate_destroy", library->terminate_destroy);
    resolver.get("mpv_set_option_string", library->set_option_string);
    resolver.get("mpv_set_property_string", library->set_property_string);
    resolver.get("mpv_set_property", library->set_property);
    resolver.get("mpv_observe_property", library->observe_property);
    resolver.get("mpv_get_property_string", library->get_property_string);
    resolver.get("mpv_free", library->free);
    resolver.get("mpv_hook_add", library->hook_add);
    resolver.get("mpv_hook_continue", library->hook_continue);
    resolver.get("mpv_command", library->command);
    resolver.get("mpv_command_ret", library->command_ret);
    resolver.get("mpv_command_async", library->command_async);
    resolver.get("mpv_free_node_contents", library->free_node_contents);
    resolver.get("mpv_request_log_messages", library->request_log_messages);
    resolver.get("mpv_set_wakeup_callback", library->set_wakeup_callback);
    resolver.get("mpv_wait_event", library->wait_event);
    resolver.get("mpv_render_context_create", library->render_context_create);
    resolver.get("mpv_render_context_set_update_callback", library->render_context_set_update_callback);
    resolver.get("mpv_render_context_update", library->render_context_update);
    resolver.get("mpv_render_context_render", library->render_context_render);
    resolver.get("mpv_render_context_free", library->render_context_free);
    resolver.get("mpv_render_context_report_swap", library->render_context_report_swap);
    QString missing = resolver.error;
    // Same major version, same structures and enumerations as the headers built against.
    if (resolver.ok() && library->client_api_version() >> 16 != MPV_CLIENT_API_VERSION >> 16) {
        missing = QStringLiteral("其客户端接口版本 %1 与本程序所需的 %2 不符")
                      .arg(library->client_api_version() >> 16)
                      .arg(MPV_CLIENT_API_VERSION >> 16);
    }
    if (!missing.isEmpty()) {
        qCWarning(lcPlayer) << "unusable" << fileName << missing;
        delete library;
        // Whatever it is, it was loaded on purpose; unloading foreign code that may have
        // started threads is riskier than keeping it.
        return {nullptr, QStringLiteral("无法使用 %1：%2").arg(name, missing)};
    }
    loaded.emplace(fileName, library);
    return {library, {}};
}
