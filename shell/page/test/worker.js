// A module worker served by the custom scheme: answers every message with "pong".
self.onmessage = () => self.postMessage('pong');
