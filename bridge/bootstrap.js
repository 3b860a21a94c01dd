// Puts the host bridge on `window.velatto` before the page's scripts run:
//   velatto.call(command, args) -> Promise<{ok: true, data} | {ok: false, error: {code, message}}>
//   velatto.on(topic, listener) -> unsubscribe function
(() => {
  if (window.velatto) return;
  const pending = new Map();
  const listeners = new Map();
  const waiting = [];
  let channelObject = null;
  let sequence = 0;

  const deliver = (topic, payload) => {
    for (const listener of (listeners.get(topic) || []).slice()) {
      try {
        listener(payload);
      } catch (error) {
        console.error(error);
      }
    }
  };

  const connect = () => {
    if (typeof qt === 'undefined' || !qt.webChannelTransport) {
      setTimeout(connect, 5);
      return;
    }
    new QWebChannel(qt.webChannelTransport, (channel) => {
      const object = channel.objects.velatto;
      object.reply.connect((id, result) => {
        const resolve = pending.get(id);
        if (!resolve) return;
        pending.delete(id);
        resolve(result);
      });
      object.event.connect((topic, envelope) => deliver(topic, envelope ? envelope.payload : undefined));
      channelObject = object;
      for (const send of waiting.splice(0)) send(object);
    });
  };
  connect();

  const bridge = {
    call(command, args) {
      return new Promise((resolve) => {
        const id = ++sequence;
        pending.set(id, resolve);
        const send = (object) => object.call(id, String(command), args === undefined ? {} : args);
        if (channelObject) send(channelObject);
        else waiting.push(send);
      });
    },
    on(topic, listener) {
      const list = listeners.get(topic) || [];
      list.push(listener);
      listeners.set(topic, list);
      return () => {
        const current = listeners.get(topic) || [];
        listeners.set(topic, current.filter((l) => l !== listener));
      };
    },
  };
  Object.defineProperty(window, 'velatto', { value: Object.freeze(bridge), enumerable: true });
})();
