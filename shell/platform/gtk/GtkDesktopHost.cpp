// The Linux backend of the platform layer: GTK 4 and WebKitGTK 6.0.
//
// One GtkApplicationWindow (label "main") holds the menu bar and a WebKitWebView. The web view loads
// glyptane://app/index.html, which the custom scheme answers from the embedded bundle; the page reaches
// the shell through the script-message channel "glyptane" (promise-style replies), set up by the bridge
// script injected at document start. Menu accelerators are a capture-phase shortcut controller on the
// window, so they see keys before the web view and can leave a focused text field's own keys to it.
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "core/interface/Base64.h"
#include "shell/app/CommandDispatcher.h"
#include "shell/app/ContentSecurity.h"
#include "shell/app/Menu.h"
#include "shell/app/Navigation.h"
#include "shell/app/PageMessages.h"
#include "shell/platform/DesktopHost.h"
#include "shell/platform/gtk/Owned.h"
#include "shell/platform/gtk/ToolkitWorkarounds.h"

namespace glyptane::shell {

namespace gtk {
namespace {

constexpr const char* kChannel = "glyptane";
// The page says on this channel that it has drawn its first frame; nothing else travels on it.
constexpr const char* kShownChannel = "glyptaneShown";
// If the page never says so (it failed to load, or its script is broken), the start face goes this long
// after the load has finished, so the web view's own error page or content shows. A slow machine's first
// frame (a cold shader cache on a software rasteriser) can come seconds after the load: the page says so
// well before this.
constexpr guint kStartFaceBackstopMs = 10000;

// The page's background and quiet text colours (frontend/src/styles.css), light and dark: the window's
// first frame and the web view's own background show them, so the page appears without a flash.
constexpr const char* kPageBackgroundLight = "#f4f1ec";
constexpr const char* kPageBackgroundDark = "#1c1b1a";
constexpr const char* kPageMutedLight = "#6e6862";
constexpr const char* kPageMutedDark = "#a8a29b";

// Without a GPU render node, GL in this process is Mesa's software rasteriser, which costs the window
// about 300 ms at start and some 70 MiB, for nothing the window needs: GTK's cairo renderer draws the
// menu and composites the web view's frames faster there. The web view keeps its own GL for the page. A
// renderer the person chose with GSK_RENDERER wins.
void preferSoftwareRendererWithoutGpu() {
    if (std::getenv("GSK_RENDERER")) return;
    bool renderNode = false;
    if (GDir* devices = g_dir_open("/dev/dri", 0, nullptr)) {
        while (const char* name = g_dir_read_name(devices)) renderNode |= g_str_has_prefix(name, "renderD") != 0;
        g_dir_close(devices);
    }
    if (!renderNode) g_setenv("GSK_RENDERER", "cairo", FALSE);
}

// Whether the toolkit draws dark (which the web view passes to the page as its colour-scheme preference):
// a dark variant named in GTK_THEME or the theme setting, or the application's dark preference.
bool prefersDark() {
    const char* forced = std::getenv("GTK_THEME");
    if (forced && *forced) return g_str_has_suffix(forced, ":dark") || g_str_has_suffix(forced, "-dark");
    GtkSettings* settings = gtk_settings_get_default();
    if (!settings) return false;
    gboolean dark = FALSE;
    gchar* theme = nullptr;
    g_object_get(settings, "gtk-application-prefer-dark-theme", &dark, "gtk-theme-name", &theme, nullptr);
    if (theme && (g_str_has_suffix(theme, "-dark") || g_str_has_suffix(theme, ":dark"))) dark = TRUE;
    g_free(theme);
    return dark;
}

// The GDK key of a menu accelerator: letters by their lower-case name, other keys by their GDK name.
bool toGdk(const Accelerator& accelerator, guint& keyval, GdkModifierType& modifiers) {
    std::string name(accelerator.key);
    if (name.size() == 1 && name[0] >= 'A' && name[0] <= 'Z') name[0] = static_cast<char>(name[0] - 'A' + 'a');
    keyval = gdk_keyval_from_name(name.c_str());
    if (keyval == GDK_KEY_VoidSymbol || keyval == 0) return false;
    modifiers = static_cast<GdkModifierType>((accelerator.primary ? GDK_CONTROL_MASK : 0) |
                                             (accelerator.shift ? GDK_SHIFT_MASK : 0) |
                                             (accelerator.alt ? GDK_ALT_MASK : 0));
    return true;
}

class Host;

// What a menu shortcut needs when it fires.
struct ShortcutTarget {
    Host* host;
    const MenuEntry* entry;
    Accelerator accelerator;
};

class Host final : public NativeDialogs {
public:
    explicit Host(const HostConfiguration& configuration)
        : configuration_(configuration), dispatcher_(*this, configuration.arguments) {}

    int run() {
        // The page's own arguments stay with the shell (launch_file); GApplication sees only the program name
        // and so never tries to open them itself.
        char program[] = "glyptane";
        char* argv[] = {program, nullptr};
        g_set_prgname("glyptane");
        preferSoftwareRendererWithoutGpu();
        if (!gtk_init_check()) {
            std::fprintf(stderr, "%s: cannot open the display\n", std::string(kBuildFailureMessage).c_str());
            return 1;
        }
        g_set_application_name(std::string(kProductName).c_str());
        // Every start is its own process with its own window: a second launch does not hand its file to a
        // running window, where it would replace that window's document without a question.
        app_ = Owned<GtkApplication>::adopt(
            gtk_application_new(std::string(kApplicationId).c_str(), G_APPLICATION_NON_UNIQUE));
        g_signal_connect(app_.get(), "activate", G_CALLBACK(+[](GtkApplication*, gpointer self) {
                             static_cast<Host*>(self)->activate();
                         }),
                         this);
        int status = g_application_run(G_APPLICATION(app_.get()), 1, argv);
        if (!buildError_.empty()) {
            std::fprintf(stderr, "%s: %s\n", std::string(kBuildFailureMessage).c_str(), buildError_.c_str());
            return 1;
        }
        return status;
    }

    // NativeDialogs

    void chooseFileToOpen(const std::optional<DialogFilter>& filter, PathCallback done) override {
        showFileChooser(GTK_FILE_CHOOSER_ACTION_OPEN, "Open", "_Open", "", filter, std::move(done));
    }

    void chooseFileToSave(const std::string& proposedName, const DialogFilter& filter, PathCallback done) override {
        showFileChooser(GTK_FILE_CHOOSER_ACTION_SAVE, "Save", "_Save", proposedName, filter, std::move(done));
    }

    void showMessage(const std::string& text) override {
        showMessageDialog(text, GTK_BUTTONS_OK, nullptr);
    }

    void askConfirmation(const std::string& text, std::function<void(bool)> done) override {
        showMessageDialog(text, GTK_BUTTONS_OK_CANCEL, std::move(done));
    }

private:
    void activate() {
        if (window_) return;
        if (!build()) {
            if (window_) gtk_window_destroy(window_);
            g_application_quit(G_APPLICATION(app_.get()));
        }
    }

    bool fail(std::string cause) {
        buildError_ = std::move(cause);
        return false;
    }

    bool build() {
        const WindowSettings& settings = configuration_.window;
        if (configuration_.bundle.find("index.html") == nullptr) return fail("the embedded page has no index.html");

        installIcon();
        window_ = GTK_WINDOW(gtk_application_window_new(app_.get()));
        gtk_window_set_title(window_, std::string(settings.title).c_str());
        gtk_window_set_default_size(window_, settings.width, settings.height);
        g_signal_connect(window_, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                             auto* host = static_cast<Host*>(self);
                             host->window_ = nullptr;
                             host->view_ = nullptr;
                             host->startFace_ = nullptr;
                             if (host->backstop_) g_source_remove(host->backstop_);
                             host->backstop_ = 0;
                         }),
                         this);

        if (!buildWebView()) return false;
        // The menu bar above the web view, in a box whose minimum is the window's: 720 x 540 whole.
        GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
        gtk_widget_set_size_request(box, settings.minWidth, settings.minHeight);
        Owned<GMenuModel> menu = buildMenu();
        gtk_box_append(GTK_BOX(box), gtk_popover_menu_bar_new_from_model(menu.get()));
        // The web view's process starts after the window is shown and the page paints about a second
        // later: until it has, the window's first frame shows the start face above the web view (the
        // web view stays mapped beneath it, so the page loads and draws as it would).
        GtkWidget* stage = gtk_overlay_new();
        gtk_overlay_set_child(GTK_OVERLAY(stage), GTK_WIDGET(view_));
        startFace_ = buildStartFace();
        gtk_overlay_add_overlay(GTK_OVERLAY(stage), startFace_);
        gtk_widget_set_vexpand(stage, TRUE);
        gtk_box_append(GTK_BOX(box), stage);
        gtk_window_set_child(window_, box);

        webkit_web_view_load_uri(view_, std::string(kPageStartUri).c_str());
        gtk_window_present(window_);
        return true;
    }

    // The product's icon and name on the page's background colour, centred.
    GtkWidget* buildStartFace() {
        const bool dark = prefersDark();
        GdkRGBA background;
        gdk_rgba_parse(&background, dark ? kPageBackgroundDark : kPageBackgroundLight);
        webkit_web_view_set_background_color(view_, &background);

        GtkWidget* face = gtk_box_new(GTK_ORIENTATION_VERTICAL, 12);
        gtk_widget_set_name(face, "start-face");
        gtk_widget_set_halign(face, GTK_ALIGN_FILL);
        gtk_widget_set_valign(face, GTK_ALIGN_FILL);
        gtk_widget_set_can_target(face, FALSE);
        GtkWidget* icon = gtk_image_new_from_icon_name(std::string(kApplicationId).c_str());
        gtk_image_set_pixel_size(GTK_IMAGE(icon), 96);
        gtk_widget_set_vexpand(icon, TRUE);
        gtk_widget_set_valign(icon, GTK_ALIGN_END);
        GtkWidget* name = gtk_label_new(std::string(kProductName).c_str());
        gtk_widget_set_vexpand(name, TRUE);
        gtk_widget_set_valign(name, GTK_ALIGN_START);
        gtk_box_append(GTK_BOX(face), icon);
        gtk_box_append(GTK_BOX(face), name);

        const std::string css = std::string("#start-face { background-color: ") +
                                (dark ? kPageBackgroundDark : kPageBackgroundLight) + "; color: " +
                                (dark ? kPageMutedDark : kPageMutedLight) +
                                "; font-size: 20px; }";
        auto provider = Owned<GtkCssProvider>::adopt(gtk_css_provider_new());
        gtk_css_provider_load_from_data(provider.get(), css.c_str(), static_cast<gssize>(css.size()));
        gtk_style_context_add_provider_for_display(gtk_widget_get_display(face), GTK_STYLE_PROVIDER(provider.get()),
                                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
        return face;
    }

    // `why`: "by the page" or "by the backstop" (test builds print it).
    void hideStartFace(const char* why) {
        if (backstop_) g_source_remove(backstop_);
        backstop_ = 0;
        if (!startFace_ || !gtk_widget_get_visible(startFace_)) return;
        gtk_widget_set_visible(startFace_, FALSE);
#ifdef GLYPTANE_SHELL_TEST_HOOKS
        std::printf("shell: start face hidden %s\n", why);
        std::fflush(stdout);
#else
        (void)why;
#endif
    }

    void installIcon() {
        // The icons come with the executable as a resource under the application's resource path, where
        // GtkApplication points the icon theme; the theme finds them by the application id.
        gtk_window_set_default_icon_name(std::string(kApplicationId).c_str());
    }

    bool buildWebView() {
        WebKitWebContext* context = webkit_web_context_get_default();
        WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
        const std::string scheme(kPageScheme);
        // secure: the page is a secure context (like https); cors-enabled: module workers and fetch work
        webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
        webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
        webkit_web_context_register_uri_scheme(
            context, scheme.c_str(),
            +[](WebKitURISchemeRequest* request, gpointer self) { static_cast<Host*>(self)->serve(request); }, this,
            nullptr);

        Owned<WebKitUserContentManager> content =
            Owned<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
        if (!webkit_user_content_manager_register_script_message_handler_with_reply(content.get(), kChannel, nullptr))
            return fail("cannot register the page's message channel");
        g_signal_connect(content.get(), "script-message-with-reply-received::glyptane",
                         G_CALLBACK(+[](WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                        gpointer self) -> gboolean {
                             static_cast<Host*>(self)->receive(value, reply);
                             return TRUE;
                         }),
                         this);
        webkit_user_content_manager_register_script_message_handler(content.get(), kShownChannel, nullptr);
        g_signal_connect(content.get(), "script-message-received::glyptaneShown",
                         G_CALLBACK(+[](WebKitUserContentManager*, JSCValue*, gpointer self) {
                             static_cast<Host*>(self)->hideStartFace("by the page");
                         }),
                         this);
        const std::string pageOrigin = std::string(kPageScheme) + "://" + std::string(kPageHost) + "/*";
        const char* allow[] = {pageOrigin.c_str(), nullptr};
        const std::string bridge(configuration_.bridgeScript);
        auto script = Owned<WebKitUserScript>::adopt(webkit_user_script_new(
            bridge.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow,
            nullptr));
        webkit_user_content_manager_add_script(content.get(), script.get());

        Owned<WebKitSettings> settings = Owned<WebKitSettings>::adopt(webkit_settings_new());
        webkit_settings_set_javascript_can_open_windows_automatically(settings.get(), FALSE);
        webkit_settings_set_enable_developer_extras(settings.get(), FALSE);
        webkit_settings_set_enable_webgl(settings.get(), TRUE);

        installTestHooks(content.get(), settings.get());

        GtkWidget* widget = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", content.get(),
                                                    "settings", settings.get(), "web-context", context, nullptr));
        if (!widget) return fail("cannot create the web view");
        view_ = WEBKIT_WEB_VIEW(widget);
        g_signal_connect(view_, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer self) {
                             auto* host = static_cast<Host*>(self);
                             if (event != WEBKIT_LOAD_FINISHED || !host->startFace_ || host->backstop_) return;
                             host->backstop_ = g_timeout_add_once(
                                 kStartFaceBackstopMs,
                                 +[](gpointer self) {
                                     auto* host = static_cast<Host*>(self);
                                     host->backstop_ = 0;
                                     host->hideStartFace("by the backstop");
                                 },
                                 host);
                         }),
                         this);
        g_signal_connect(view_, "web-process-terminated",
                         G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason, gpointer self) {
                             static_cast<Host*>(self)->hideStartFace("because the page's process ended");
                         }),
                         this);
        g_signal_connect(view_, "decide-policy", G_CALLBACK(+[](WebKitWebView*, WebKitPolicyDecision* decision,
                                                                WebKitPolicyDecisionType type, gpointer self) {
                             return static_cast<Host*>(self)->decide(decision, type);
                         }),
                         this);
        g_signal_connect(view_, "permission-request",
                         G_CALLBACK(+[](WebKitWebView*, WebKitPermissionRequest* request, gpointer) -> gboolean {
                             webkit_permission_request_deny(request);
                             return TRUE;
                         }),
                         nullptr);
        g_signal_connect(view_, "context-menu", G_CALLBACK(+[](WebKitWebView*, WebKitContextMenu* menu,
                                                               WebKitHitTestResult*, gpointer) -> gboolean {
                             keepEditingItems(menu);
                             return FALSE;
                         }),
                         nullptr);
        return true;
    }

    // The page's context menu keeps its editing entries; navigation entries (Back, Reload, Open Link...)
    // would lead away from the page or reload it and lose the document.
    static void keepEditingItems(WebKitContextMenu* menu) {
        GList* items = g_list_copy(webkit_context_menu_get_items(menu));
        for (GList* it = items; it; it = it->next) {
            auto* item = static_cast<WebKitContextMenuItem*>(it->data);
            switch (webkit_context_menu_item_get_stock_action(item)) {
                case WEBKIT_CONTEXT_MENU_ACTION_CUT:
                case WEBKIT_CONTEXT_MENU_ACTION_COPY:
                case WEBKIT_CONTEXT_MENU_ACTION_PASTE:
                case WEBKIT_CONTEXT_MENU_ACTION_DELETE:
                case WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL:
                case WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS:
                case WEBKIT_CONTEXT_MENU_ACTION_NO_GUESSES_FOUND:
                case WEBKIT_CONTEXT_MENU_ACTION_IGNORE_SPELLING:
                case WEBKIT_CONTEXT_MENU_ACTION_LEARN_SPELLING:
                case WEBKIT_CONTEXT_MENU_ACTION_INPUT_METHODS:
                case WEBKIT_CONTEXT_MENU_ACTION_UNICODE:
                case WEBKIT_CONTEXT_MENU_ACTION_INSERT_EMOJI:
                case WEBKIT_CONTEXT_MENU_ACTION_PASTE_AS_PLAIN_TEXT: break;
                default: webkit_context_menu_remove(menu, item);
            }
        }
        g_list_free(items);
    }

    // The custom scheme: exactly the embedded files, nothing else.
    void serve(WebKitURISchemeRequest* request) {
        const char* uri = webkit_uri_scheme_request_get_uri(request);
        const char* path = webkit_uri_scheme_request_get_path(request);
        const EmbeddedFile* file =
            uri && isPageUri(uri) ? configuration_.bundle.find(path ? path : "") : nullptr;
        std::optional<std::vector<uint8_t>> bytes;
        if (file) {
            auto decoded = decompress(*file);
            if (decoded) bytes = std::move(decoded).value();
        }
        const bool found = bytes.has_value();
        const char* notFound = "Not Found";
        Owned<GBytes> body = Owned<GBytes>::adopt(
            found ? g_bytes_new(bytes->data(), bytes->size()) : g_bytes_new_static(notFound, std::strlen(notFound)));
        Owned<GInputStream> stream = Owned<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(body.get()));
        Owned<WebKitURISchemeResponse> response = Owned<WebKitURISchemeResponse>::adopt(
            webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(g_bytes_get_size(body.get()))));
        webkit_uri_scheme_response_set_status(response.get(), found ? 200 : 404, found ? "OK" : notFound);
        const std::string contentType = found ? std::string(file->mimeType) : "text/plain; charset=utf-8";
        // the response takes over the headers (transfer full); they replace what set_content_type set, so
        // the media type goes in with them
        SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
        soup_message_headers_append(headers, "Content-Type", contentType.c_str());
        soup_message_headers_append(headers, "Content-Security-Policy", std::string(kContentSecurityPolicy).c_str());
        soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
        soup_message_headers_append(headers, "Cache-Control", "no-cache");
        webkit_uri_scheme_response_set_http_headers(response.get(), headers);
        webkit_uri_scheme_response_set_content_type(response.get(), contentType.c_str());
        webkit_uri_scheme_request_finish_with_response(request, response.get());
    }

    gboolean decide(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type) {
        if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
            // a response the view cannot show would become a download: the page never downloads
            auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
            if (!webkit_response_policy_decision_is_mime_type_supported(response)) {
                webkit_policy_decision_ignore(decision);
                return TRUE;
            }
            return FALSE;
        }
        auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
        WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(navigation);
        const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
        const bool userAction =
            webkit_navigation_action_is_user_gesture(action) &&
            webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED;
        switch (navigationVerdict(uri ? uri : "", userAction)) {
            case NavigationVerdict::stay:
                // the page opens no second window; inside its own frame it may go anywhere in the bundle
                if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
                    webkit_policy_decision_ignore(decision);
                else
                    webkit_policy_decision_use(decision);
                break;
            case NavigationVerdict::openExternally:
                webkit_policy_decision_ignore(decision);
                openExternally(uri);
                break;
            case NavigationVerdict::refuse: webkit_policy_decision_ignore(decision); break;
        }
        return TRUE;
    }

    void openExternally(const char* uri) {
        Owned<GAppLaunchContext> context = Owned<GAppLaunchContext>::adopt(
            G_APP_LAUNCH_CONTEXT(gdk_display_get_app_launch_context(gdk_display_get_default())));
        g_app_info_launch_default_for_uri_async(uri, context.get(), nullptr, nullptr, nullptr);
    }

    // One message from the page.
    void receive(JSCValue* value, WebKitScriptMessageReply* reply) {
        auto owner = Owned<WebKitScriptMessageReply>::share(reply);
        Owned<JSCContext> context = Owned<JSCContext>::share(jsc_value_get_context(value));
        // Only the embedded page may use the commands. The view never leaves it, so this holds already; the
        // check keeps it true should that ever change.
        const char* current = view_ ? webkit_web_view_get_uri(view_) : nullptr;
        if (!current || !isPageUri(current)) {
            webkit_script_message_reply_return_error_message(reply, "refused: not the embedded page");
            return;
        }
        if (!jsc_value_is_object(value)) {
            webkit_script_message_reply_return_error_message(reply, "malformed message: not a record");
            return;
        }
        Owned<JSCValue> text = Owned<JSCValue>::adopt(jsc_value_object_get_property(value, "message"));
        Owned<JSCValue> bytes = Owned<JSCValue>::adopt(jsc_value_object_get_property(value, "bytes"));
        if (!text || !jsc_value_is_string(text.get())) {
            webkit_script_message_reply_return_error_message(reply, "malformed message: no JSON text");
            return;
        }
        OwnedString json(jsc_value_to_string(text.get()));
        Result<PageMessage> message = parsePageMessage(json.get() ? json.get() : "");
        if (!message) {
            webkit_script_message_reply_return_error_message(reply, message.error().c_str());
            return;
        }
        // the page's bytes (write_file's content) come beside the JSON as base64 text
        std::optional<std::vector<uint8_t>> decoded;
        if (bytes && jsc_value_is_string(bytes.get())) {
            OwnedString encoded(jsc_value_to_string(bytes.get()));
            decoded = base64::decode(encoded.get() ? encoded.get() : "");
            if (!decoded) {
                webkit_script_message_reply_return_error_message(reply, "malformed message: the bytes are not base64");
                return;
            }
        }
        std::optional<std::span<const uint8_t>> attachment;
        if (decoded) attachment = std::span<const uint8_t>(*decoded);
        // the reply may come later (after a dialog): the callback owns what it needs
        dispatcher_.run(message.value(), attachment,
                        [owner = std::make_shared<Owned<WebKitScriptMessageReply>>(std::move(owner)),
                         context = std::make_shared<Owned<JSCContext>>(std::move(context))](Result<PageReply> result) {
                            answer(owner->get(), context->get(), std::move(result));
                        });
    }

    static void answer(WebKitScriptMessageReply* reply, JSCContext* context, Result<PageReply> result) {
        if (!result) {
            webkit_script_message_reply_return_error_message(reply, result.error().c_str());
            return;
        }
        Owned<JSCValue> object = Owned<JSCValue>::adopt(jsc_value_new_object(context, nullptr, nullptr));
        Owned<JSCValue> json = Owned<JSCValue>::adopt(jsc_value_new_string(context, result.value().json.c_str()));
        jsc_value_object_set_property(object.get(), "message", json.get());
        Owned<JSCValue> bytes;
        if (result.value().bytes) {
            // Replies cross to the page as plain values (typed arrays and array buffers do not survive the
            // crossing), so the bytes travel as base64 text that the bridge decodes.
            const std::string text = base64::encode(*result.value().bytes);
            bytes = Owned<JSCValue>::adopt(jsc_value_new_string(context, text.c_str()));
        } else {
            bytes = Owned<JSCValue>::adopt(jsc_value_new_null(context));
        }
        jsc_value_object_set_property(object.get(), "bytes", bytes.get());
        webkit_script_message_reply_return_value(reply, object.get());
    }

    // Emits an event to the window labelled "main"; nothing happens when it is gone.
    void emit(std::string_view event, const JSONValue& payload) {
        if (!view_) return;
        std::string script = eventScript(event, payload);
        webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                            nullptr, nullptr, nullptr, nullptr);
    }

    // The menu model (File, Edit, Help) with its actions, and the accelerators on the window.
    Owned<GMenuModel> buildMenu() {
        Owned<GMenu> bar = Owned<GMenu>::adopt(g_menu_new());
        GtkEventController* shortcuts = gtk_shortcut_controller_new();
        // capture phase: the window sees the keys before the web view does
        gtk_event_controller_set_propagation_phase(shortcuts, GTK_PHASE_CAPTURE);
        gtk_shortcut_controller_set_scope(GTK_SHORTCUT_CONTROLLER(shortcuts), GTK_SHORTCUT_SCOPE_GLOBAL);

        for (const Submenu& submenu : applicationMenu()) {
            Owned<GMenu> menu = Owned<GMenu>::adopt(g_menu_new());
            Owned<GMenu> section = Owned<GMenu>::adopt(g_menu_new());
            for (const MenuEntry& entry : submenu.entries) {
                if (entry.kind == MenuEntry::Kind::separator) {
                    g_menu_append_section(menu.get(), nullptr, G_MENU_MODEL(section.get()));
                    section = Owned<GMenu>::adopt(g_menu_new());
                    continue;
                }
                const bool quit = entry.kind == MenuEntry::Kind::quit;
                Owned<GMenuItem> item = Owned<GMenuItem>::adopt(
                    g_menu_item_new(quit ? "Quit" : std::string(entry.label).c_str(), nullptr));
                if (quit)
                    g_menu_item_set_action_and_target_value(item.get(), "app.quit", nullptr);
                else
                    g_menu_item_set_action_and_target_value(item.get(), "win.menu",
                                                            g_variant_new_string(std::string(entry.id).c_str()));
                if (auto accelerator = parseAccelerator(entry.accelerator)) {
                    guint keyval = 0;
                    GdkModifierType modifiers{};
                    if (toGdk(*accelerator, keyval, modifiers)) {
                        // shown beside the label; the keys themselves go through the shortcut controller
                        OwnedString label(gtk_accelerator_name(keyval, modifiers));
                        g_menu_item_set_attribute(item.get(), "accel", "s", label.get());
                        auto* target = new ShortcutTarget{this, &entry, *accelerator};
                        GtkShortcutAction* action = gtk_callback_action_new(
                            +[](GtkWidget*, GVariant*, gpointer data) -> gboolean {
                                auto* t = static_cast<ShortcutTarget*>(data);
                                return t->host->onShortcut(*t->entry, t->accelerator);
                            },
                            target, +[](gpointer data) { delete static_cast<ShortcutTarget*>(data); });
                        gtk_shortcut_controller_add_shortcut(
                            GTK_SHORTCUT_CONTROLLER(shortcuts),
                            gtk_shortcut_new(gtk_keyval_trigger_new(keyval, modifiers), action));
                    }
                }
                g_menu_append_item(section.get(), item.get());
            }
            g_menu_append_section(menu.get(), nullptr, G_MENU_MODEL(section.get()));
            g_menu_append_submenu(bar.get(), std::string(submenu.label).c_str(), G_MENU_MODEL(menu.get()));
        }
        gtk_widget_add_controller(GTK_WIDGET(window_), shortcuts);

        // win.menu(id): the menu entries; app.quit: the standard quit entry
        GSimpleAction* menuAction = g_simple_action_new("menu", G_VARIANT_TYPE_STRING);
        g_signal_connect(menuAction, "activate", G_CALLBACK(+[](GSimpleAction*, GVariant* id, gpointer self) {
                             auto* host = static_cast<Host*>(self);
                             host->emit("menu", JSONValue(g_variant_get_string(id, nullptr)));
                             host->givePageTheKeyboard();
                         }),
                         this);
        g_action_map_add_action(G_ACTION_MAP(window_), G_ACTION(menuAction));
        g_object_unref(menuAction);
        GSimpleAction* quitAction = g_simple_action_new("quit", nullptr);
        g_signal_connect(quitAction, "activate", G_CALLBACK(+[](GSimpleAction*, GVariant*, gpointer app) {
                             g_application_quit(G_APPLICATION(app));
                         }),
                         app_.get());
        g_action_map_add_action(G_ACTION_MAP(app_.get()), G_ACTION(quitAction));
        g_object_unref(quitAction);
        return Owned<GMenuModel>::adopt(G_MENU_MODEL(bar.release()));
    }

    // After a menu entry the keys go to the page again: a menu opened from the keyboard (F10) leaves the
    // focus on the menu bar, where Tab, Escape and typing into the sheet the entry opened would go nowhere.
    void givePageTheKeyboard() {
        if (view_) gtk_widget_grab_focus(GTK_WIDGET(view_));
    }

    gboolean onShortcut(const MenuEntry& entry, const Accelerator& accelerator) {
        // returning FALSE passes the key on to the web view
        if (!menuTakesKey(accelerator, dispatcher_.textFieldFocused())) return FALSE;
        if (entry.kind == MenuEntry::Kind::quit) {
            g_application_quit(G_APPLICATION(app_.get()));
        } else {
            emit("menu", JSONValue(entry.id));
        }
        return TRUE;
    }

    void showFileChooser(GtkFileChooserAction kind, const char* title, const char* accept,
                         const std::string& proposedName, const std::optional<DialogFilter>& filter,
                         PathCallback done) {
        GLYPTANE_GTK_PRE_4_10_DIALOGS_BEGIN
        if (!window_) return done(std::nullopt);
        auto chooser = Owned<GtkFileChooserNative>::adopt(
            gtk_file_chooser_native_new(title, window_, kind, accept, "_Cancel"));
        gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser.get()), TRUE);
        if (filter) {
            GtkFileFilter* gtkFilter = gtk_file_filter_new();
            gtk_file_filter_set_name(gtkFilter, filter->label.c_str());
            for (const std::string& extension : filter->extensions) gtk_file_filter_add_suffix(gtkFilter, extension.c_str());
            gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(chooser.get()), gtkFilter);
            gtk_file_chooser_set_filter(GTK_FILE_CHOOSER(chooser.get()), gtkFilter);
            g_object_unref(gtkFilter);
        }
        if (kind == GTK_FILE_CHOOSER_ACTION_SAVE)
            gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(chooser.get()), proposedName.c_str());
        // the pending dialog owns itself and the callback until it answers
        struct Pending {
            Owned<GtkFileChooserNative> chooser;
            PathCallback done;
        };
        auto* pending = new Pending{std::move(chooser), std::move(done)};
        g_signal_connect(pending->chooser.get(), "response",
                         G_CALLBACK(+[](GtkNativeDialog* dialog, int response, gpointer data) {
                             std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
                             std::optional<std::string> path;
                             if (response == GTK_RESPONSE_ACCEPT) {
                                 Owned<GFile> file =
                                     Owned<GFile>::adopt(gtk_file_chooser_get_file(GTK_FILE_CHOOSER(dialog)));
                                 if (file) {
                                     OwnedString text(g_file_get_path(file.get()));
                                     if (text) path = text.get();
                                 }
                             }
                             gtk_native_dialog_destroy(dialog);
                             pending->done(std::move(path));
                         }),
                         pending);
        gtk_native_dialog_show(GTK_NATIVE_DIALOG(pending->chooser.get()));
        GLYPTANE_GTK_PRE_4_10_DIALOGS_END
    }

    void showMessageDialog(const std::string& text, GtkButtonsType buttons, std::function<void(bool)> done) {
        GLYPTANE_GTK_PRE_4_10_DIALOGS_BEGIN
        if (!window_) {
            if (done) done(false);
            return;
        }
        GtkWidget* dialog = gtk_message_dialog_new(window_, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                                   buttons == GTK_BUTTONS_OK ? GTK_MESSAGE_INFO : GTK_MESSAGE_QUESTION,
                                                   buttons, "%s", text.c_str());
        gtk_window_set_title(GTK_WINDOW(dialog), std::string(kProductName).c_str());
        auto* pending = new std::function<void(bool)>(std::move(done));
        // the answer arrives once: a button, Escape or closing the box (all but OK answer false)
        // (destroying the box emits "response" once more, so the handler goes first)
        static constexpr auto onResponse = +[](GtkDialog* dialog, int response, gpointer data) {
            g_signal_handlers_disconnect_by_data(dialog, data);
            std::unique_ptr<std::function<void(bool)>> done(static_cast<std::function<void(bool)>*>(data));
            gtk_window_destroy(GTK_WINDOW(dialog));
            if (*done) (*done)(response == GTK_RESPONSE_OK);
        };
        g_signal_connect(dialog, "response", G_CALLBACK(onResponse), pending);
        // OK is the default, as in a browser's own confirm box: Enter answers true, Escape false
        gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
        gtk_window_present(GTK_WINDOW(dialog));
        if (GtkWidget* ok = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK))
            gtk_widget_grab_focus(ok);
        GLYPTANE_GTK_PRE_4_10_DIALOGS_END
    }

    void installTestHooks(WebKitUserContentManager* content, WebKitSettings* settings);

    const HostConfiguration& configuration_;
    CommandDispatcher dispatcher_;
    Owned<GtkApplication> app_;
    GtkWindow* window_ = nullptr;     // the application holds it while it is open
    WebKitWebView* view_ = nullptr;   // the window holds it
    GtkWidget* startFace_ = nullptr;  // the window holds it; hidden once the page has painted
    guint backstop_ = 0;              // the timer that hides the start face if the page never says so
    std::string buildError_;
};

#ifdef GLYPTANE_SHELL_TEST_HOOKS
// Test builds only: the shell's test page reports what it saw on a second channel, printed as
// "page: <text>" lines on standard output for the test driver; the page's console goes there too.
void Host::installTestHooks(WebKitUserContentManager* content, WebKitSettings* settings) {
    webkit_settings_set_enable_write_console_messages_to_stdout(settings, TRUE);
    webkit_user_content_manager_register_script_message_handler(content, "glyptaneTest", nullptr);
    g_signal_connect(content, "script-message-received::glyptaneTest",
                     G_CALLBACK(+[](WebKitUserContentManager*, JSCValue* value, gpointer) {
                         OwnedString text(jsc_value_to_string(value));
                         std::printf("page: %s\n", text.get() ? text.get() : "");
                         std::fflush(stdout);
                     }),
                     nullptr);
    // a probe script of the test's own (GLYPTANE_TEST_PROBE names its file) runs after the page's scripts
    // and reports what the real front end does through the channel above
    if (const char* probePath = std::getenv("GLYPTANE_TEST_PROBE")) {
        gchar* text = nullptr;
        if (g_file_get_contents(probePath, &text, nullptr, nullptr)) {
            auto probe = Owned<WebKitUserScript>::adopt(webkit_user_script_new(
                text, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END, nullptr, nullptr));
            webkit_user_content_manager_add_script(content, probe.get());
            g_free(text);
        } else {
            std::fprintf(stderr, "the test probe %s could not be read\n", probePath);
        }
    }
}
#else
void Host::installTestHooks(WebKitUserContentManager*, WebKitSettings*) {}
#endif

}  // namespace
}  // namespace gtk

int runDesktopHost(const HostConfiguration& configuration) {
    gtk::Host host(configuration);
    return host.run();
}

}  // namespace glyptane::shell
