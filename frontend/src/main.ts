// Start-up of the page: starts the core worker and reports that the core answers.
import { CoreClient } from './core/coreClient';

interface Info {
  bridgeVersion: number;
  coreVersion: string;
}

const status = document.getElementById('status');
const core = CoreClient.startWorker();
core
  .json<Info>('info')
  .then((info) => {
    if (status) status.textContent = `Glyptane core ${info.coreVersion} (call interface ${info.bridgeVersion}) is running.`;
  })
  .catch((error: unknown) => {
    if (status) status.textContent = `The core could not start: ${String(error)}`;
  });
