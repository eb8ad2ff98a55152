// Given to the page by the Linux window before any of its scripts run: the
// message channel that the bridge shim posts its requests through, forwarded
// to the host's script message handler "tovra".
(function () {
  'use strict';
  var handler = window.webkit.messageHandlers.tovra;
  window.chrome = window.chrome || {};
  window.chrome.webview = {
    postMessage: function (text) {
      handler.postMessage(String(text));
    },
  };
})();
