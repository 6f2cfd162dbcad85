/*
 * Builds the JavaScript source text the host puts into its page. pageWorldScript defines a frozen,
 * non-writable window.__KESTROVANE__ in the top frame only. relayScript, for the isolated world,
 * forwards string requests to the message handler, dispatches string answers back and defines
 * window.__kestrovaneEvent. eventScript calls that function, so it does nothing in a frame or
 * before the relay has run. Every inserted value passes through literal.
 */
#include "gtk/relay.hpp"

#include <nlohmann/json.hpp>

namespace kv::gtk {
namespace {

// JSON encoding quotes and escapes the text, so it lands in the script as one string literal: it's
// "x" becomes "it's \"x\"", and no value can end the literal early.
std::string literal(std::string_view text) {
  return nlohmann::json(std::string(text)).dump();
}

}  // namespace

std::string pageWorldScript(std::string_view key, std::string_view label, bool webProcessEnded) {
  // The property is non-configurable, so page code cannot redefine or delete it; webProcessEnded
  // appears only when true and is otherwise absent.
  return "if (window === window.top) { Object.defineProperty(window, '__KESTROVANE__', {value: "
         "Object.freeze({key: " +
         literal(key) + ", label: " + literal(label) +
         (webProcessEnded ? ", webProcessEnded: true" : "") +
         "}), writable: false, configurable: false}); }";
}

std::string relayScript(std::string_view key, std::string_view origin) {
  // This world shares the DOM with the page but not its scripts: the page
  // cannot reach the message handler, and a frame or another origin gets no relay.
  return R"JS((() => {
  const ORIGIN = )JS" +
         literal(origin) + R"JS(;
  const KEY = )JS" +
         literal(key) + R"JS(;
  if (window !== window.top || location.origin !== ORIGIN) return;
  const handler = window.webkit.messageHandlers.kestrovane;
  const respond = (text) =>
    document.dispatchEvent(new CustomEvent('kestrovane:response', { detail: text }));
  document.addEventListener('kestrovane:request', (event) => {
    const text = event.detail;
    if (typeof text !== 'string') return;
    handler.postMessage(text).then((answer) => {
      if (typeof answer === 'string') respond(answer);
    }, () => {});
  });
  // The top frame stays on the page's origin: the engine's policy check cannot
  // tell the top frame from a frame, so a navigation of the top frame to a
  // frame's own document ("about:srcdoc") is stopped here, before it starts.
  // Navigations of frames fire in their own windows and are left alone.
  const own = (url) => url === ORIGIN ||
    (url.startsWith(ORIGIN) && '/?#'.includes(url.charAt(ORIGIN.length)));
  if (window.navigation) {
    navigation.addEventListener('navigate', (event) => {
      if (event.cancelable && !own(event.destination.url)) event.preventDefault();
    });
  }
  window.__kestrovaneEvent = (text) =>
    document.dispatchEvent(new CustomEvent('kestrovane:event', { detail: text }));
  window.addEventListener('keydown', (event) => {
    if (event.code === 'KeyI' && event.ctrlKey && event.shiftKey && !event.altKey && !event.metaKey) {
      event.preventDefault();
      handler.postMessage(JSON.stringify(
        { key: KEY, id: null, module: 'window', op: 'toggleDevtools', args: {} }));
    }
  }, true);
})();)JS";
}

// Only one event per call: detail is inserted as a string literal, not parsed.
std::string eventScript(std::string_view detail) {
  return "if (window.__kestrovaneEvent) window.__kestrovaneEvent(" + literal(detail) + ");";
}

}  // namespace kv::gtk
