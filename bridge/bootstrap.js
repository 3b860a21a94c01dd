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
    const transport = qt.webChannelTransport;
    const channel = new QWebChannel(transport, () => {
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
    // Answers and signals meant for the document this page replaced may still arrive (the host
    // does not know the page moved on): they are dropped instead of reaching a channel that never
    // asked for them.
    const deliverToChannel = transport.onmessage;
    const forThisDocument = (data) => {
      if (!data) return false;
      if (data.type === 10) return typeof channel.execCallbacks[data.id] === 'function';
      if (data.type === 1) return Boolean(channel.objects[data.object]);
      if (data.type === 2) return Object.keys(channel.objects).length > 0;
      return true;
    };
    const onmessage = (message) => {
      let data = message.data;
      if (typeof data === 'string') {
        try {
          data = JSON.parse(data);
        } catch {
          return;
        }
      }
      if (forThisDocument(data)) deliverToChannel({ data });
    };
    // The transport answers this channel only: a second QWebChannel on the page cannot take its
    // messages over (assigning the handler throws in strict code) nor swap the transport (the host
    // looks it up by name for every message).
    Object.defineProperty(transport, 'onmessage', {
      value: onmessage,
      writable: false,
      configurable: false,
    });
    Object.defineProperty(qt, 'webChannelTransport', {
      value: transport,
      writable: false,
      configurable: false,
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
