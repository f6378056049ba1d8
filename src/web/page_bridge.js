// The web host's calls into the page (page_bridge.h): the page hands its
// handlers over as Module.page when it makes the module.
mergeInto(LibraryManager.library, {
  page_wants_sound: function () {
    return Module.page.wantsSound() ? 1 : 0;
  },
  page_wants_picture: function (number) {
    return Module.page.wantsPicture(number) ? 1 : 0;
  },
  page_picture: function (number, seconds, rgba) {
    Module.page.picture(number, seconds, HEAPU8.subarray(rgba, rgba + 320 * 200 * 4));
  },
  page_sound: function (samples, count) {
    Module.page.sound(HEAP16.subarray(samples >> 1, (samples >> 1) + count));
  },
  page_console: function (text, size) {
    Module.page.console(UTF8ArrayToString(HEAPU8, text, size));
  },
  page_wait: function (seconds) {
#if ASYNCIFY
    return Asyncify.handleSleep(function (wakeUp) {
      Module.page.wait(seconds, wakeUp);
    });
#else
    Module.page.wait(seconds);
#endif
  },
  page_take_key: function () {
    return Module.page.takeKey();
  },
});
