import '@fontsource/poppins/latin-300.css';
import '@fontsource/poppins/latin-400.css';
import '@fontsource/poppins/latin-500.css';
import '@fontsource/poppins/latin-600.css';
import '@fontsource/poppins/latin-700.css';
import '@fontsource-variable/fustat/wght.css';
import './styles/base.css';
import { render } from 'preact';
import { App } from './App';

render(<App />, document.getElementById('root')!);
